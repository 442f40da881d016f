#pragma once

#include "app/app_pages.h"

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

namespace tolvane {
class ChatController;
class PageStack;
class Services;
class SettingController;
} // namespace tolvane

namespace tolvane::gui {

// The application's navigator: pushes named routes onto the window's page stack, each
// with its binding's controller, and closes that controller when its route leaves the
// stack (by the back button, a pop, or a page deleted by its owner).
class AppNavigator final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppNavigator)

public:
    struct ActiveRoute {
        QString name;
        QString route; // as navigated to, query included
        QPointer<QWidget> page;
        QPointer<QObject> controller;
    };

    AppNavigator(PageStack* stack, Services* services, QObject* parent = nullptr);
    ~AppNavigator() override;

    // Pushes the route; false (and a log line) for a name not in the route table.
    bool toNamed(const QString& route);
    // The back action of the top entry (a page or a dialog); the home route stays.
    bool back();

    QList<ActiveRoute> activeRoutes() const { return routes_; }
    // The controller of the topmost open sharing window, if any.
    ChatController* chatController() const;
    SettingController* settingController() const;
    Services* services() const { return services_; }
    PageStack* stack() const { return stack_; }

Q_SIGNALS:
    void routePushed(const QString& route);
    void routeRemoved(const QString& name);
    // A sharing window opened; its notices are the shell's to show.
    void windowOpened(tolvane::ChatController* controller);

private:
    void removed(QWidget* page);

    PageStack* stack_;
    Services* services_;
    QList<ActiveRoute> routes_;
};

} // namespace tolvane::gui
