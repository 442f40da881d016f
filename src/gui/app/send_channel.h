#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <QString>
#include <memory>

namespace tolvane::gui {

class AppNavigator;

// Where a phone's system hands in the files that other apps share into this one: the
// channel "send_channel" with the method "send_file" and one text, a "file://" URL or a
// content URI. The file goes into the open sharing window; with none open the person
// is told, and the phone side gets an error back.
class SendChannel final {
    Q_DECLARE_TR_FUNCTIONS(SendChannel)

public:
    enum class Result { sent, noWindow, ignored };

    static inline const QString channelName = QStringLiteral("send_channel");
    static inline const QString sendFileMethod = QStringLiteral("send_file");

    explicit SendChannel(AppNavigator* navigator);

    // The local path a delivered location stands for.
    static QString realPath(const QString& argument);
    Result handle(const QString& method, const QString& argument);

    // The handler the phone side calls; installing again replaces it.
    static void install(AppNavigator* navigator);
    static SendChannel* installed();

private:
    QPointer<AppNavigator> navigator_;
};

} // namespace tolvane::gui
