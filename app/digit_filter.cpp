/*
 * Filters typing into the edit boxes it is installed on. A key press whose printable text holds
 * anything but 0-9 or the minus sign is swallowed. Text composed by an input method is cut down to
 * those characters, and every other event goes on to the box.
 */
#include "app/digit_filter.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

namespace velmora::app {

bool IsDigitBoxCharacter(QChar c) {
    return (c >= u'0' && c <= u'9') || c == u'-';
}

bool DigitFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Shortcuts (Ctrl+V among them) are not typing: pasting stays unfiltered.
        if (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier)) {
            return false;
        }
        // One bad character swallows the whole press; keys with no printable text, such as
        // Backspace or the arrows, pass.
        for (QChar c : key->text()) {
            if (c.isPrint() && !IsDigitBoxCharacter(c)) {
                return true;  // swallowed
            }
        }
        return false;
    }
    if (event->type() == QEvent::InputMethod) {
        // Characters composed by an input method are typed characters too.
        auto* input = static_cast<QInputMethodEvent*>(event);
        QString kept;
        for (QChar c : input->commitString()) {
            if (IsDigitBoxCharacter(c)) {
                kept += c;
            }
        }
        if (kept != input->commitString()) {
            input->setCommitString(kept, input->replacementStart(), input->replacementLength());
        }
        return false;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace velmora::app
