// The small dialog of "修改": what a tracked check looks for and how many pages.
#pragma once

#include <QDialog>

#include <optional>

#include "ranking/rank_request.h"

class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace velmora::app {

class RequestDialog final : public QDialog {
    Q_OBJECT

  public:
    RequestDialog(const ranking::RankRequest& request, QWidget* parent);

    // The request as the fields stand, on the source it was opened with.
    ranking::RankRequest Request() const;

    // Shows the dialog; nothing when the seller cancels.
    static std::optional<ranking::RankRequest> Edit(const ranking::RankRequest& request,
                                                    QWidget* parent);

  private:
    ranking::RankRequest original_;
    QLineEdit* query_ = nullptr;
    QComboBox* order_ = nullptr;  // the search's order only
    QComboBox* match_ = nullptr;
    QLineEdit* condition_ = nullptr;
    QRadioButton* walk_ = nullptr;
    QSpinBox* pageCount_ = nullptr;
    QRadioButton* single_ = nullptr;
    QLineEdit* page_ = nullptr;
};

}  // namespace velmora::app
