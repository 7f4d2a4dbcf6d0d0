// Lets only the digits 0-9 and the minus sign be typed into an edit box;
// control keys and pasted text pass unfiltered.
#pragma once

#include <QObject>

namespace velmora::app {

class DigitFilter final : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// True for a character the filter lets through when typed.
bool IsDigitBoxCharacter(QChar c);

}  // namespace velmora::app
