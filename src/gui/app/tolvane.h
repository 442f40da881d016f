#pragma once

#include <QList>
#include <QWidget>

namespace tolvane {
class PageStack;
class Services;
class VoToastNew;
struct Notice;
} // namespace tolvane

namespace tolvane::gui {

class AppNavigator;
class JoinChatByUdp;

// The application's one window: the toast host around the page stack, the navigator
// with its routes, the light theme, the screen adaptation, and the prompts and notices
// that the services raise.
class Tolvane final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Tolvane)

public:
    static constexpr QSize defaultWindowSize{414, 800};
    static constexpr QSize minimumWindowSize{360, 600};

    explicit Tolvane(Services* services, QWidget* parent = nullptr);
    ~Tolvane() override;

    // Shows the first route, the home page.
    void start();
    // Shows the window over the others, restored if it was minimised.
    void bringToFront();

    AppNavigator* navigator() const { return navigator_; }
    PageStack* stack() const { return stack_; }
    VoToastNew* toastHost() const { return host_; }
    // The discovery prompts on screen, oldest first.
    QList<JoinChatByUdp*> prompts() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showNotice(const Notice& notice);
    void showJoinPrompt(const QString& address);

    Services* services_;
    VoToastNew* host_;
    PageStack* stack_;
    AppNavigator* navigator_;
};

} // namespace tolvane::gui
