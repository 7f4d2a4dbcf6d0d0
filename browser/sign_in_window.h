// The "登录京东" window: the marketplace's sign-in page in the engine's own
// profile, where the seller signs in as in any browser (QR code or password).
#pragma once

#include <QUrl>
#include <QWidget>

class QLabel;
class QWebEngineProfile;
class QWebEngineView;

namespace velmora::browser {

class CookieMirror;

inline constexpr char kSignInWindowTitle[] = "登录京东";

class SignInWindow final : public QWidget {
    Q_OBJECT

  public:
    // `mirror` may be null (an off-the-record profile keeps no jar).
    SignInWindow(QWebEngineProfile* profile, CookieMirror* mirror, const QUrl& signInPage,
                 QWidget* parent = nullptr);

    QWebEngineView* View() const { return view_; }

  private:
    void ShowState();

    QWebEngineView* view_ = nullptr;
    QLabel* state_ = nullptr;
    CookieMirror* mirror_ = nullptr;
    QUrl signInPage_;
};

}  // namespace velmora::browser
