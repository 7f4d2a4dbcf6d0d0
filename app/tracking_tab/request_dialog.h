// The small dialog of "修改": what a tracked check looks for and how many pages.
#pragma once

#include <QDialog>

#include <optional>
#include <string>

#include "ranking/rank_request.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace velmora::app {

class RequestDialog final : public QDialog {
    Q_OBJECT

  public:
    // `listHost` is the configured list host a category address must be on.
    RequestDialog(const ranking::RankRequest& request, std::string listHost, QWidget* parent);

    // The request as the fields stand, on the source it was opened with.
    ranking::RankRequest Request() const;

    // Shows the dialog; nothing when the seller cancels.
    static std::optional<ranking::RankRequest> Edit(const ranking::RankRequest& request,
                                                    const std::string& listHost, QWidget* parent);

    // A category address that is no list address keeps the dialog open and
    // says what is wrong; one without a scheme is given https://.
    void accept() override;

  private:
    ranking::RankRequest original_;
    std::string listHost_;
    QLabel* problem_ = nullptr;
    QLineEdit* query_ = nullptr;
    QComboBox* order_ = nullptr;  // the search's order only
    QComboBox* match_ = nullptr;
    QComboBox* area_ = nullptr;
    QLineEdit* condition_ = nullptr;
    QRadioButton* walk_ = nullptr;
    QSpinBox* pageCount_ = nullptr;
    QRadioButton* single_ = nullptr;
    QLineEdit* page_ = nullptr;
};

}  // namespace velmora::app
