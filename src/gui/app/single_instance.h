#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace tolvane::gui {

// One desktop program per user: the first start listens on a local socket; a later
// start finds it, asks it to come to the front and ends, instead of failing on ports
// the first one holds.
class SingleInstance final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstance)

public:
    // The socket's name for this user (in the temporary folder).
    static QString defaultKey();

    explicit SingleInstance(QString key = defaultKey(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // Before the event loop runs: true when this is the first instance (now listening),
    // false when another one answered and was asked to come to the front.
    bool claim();

Q_SIGNALS:
    // A later start asked this one to show itself.
    void activationRequested();

private:
    QString key_;
    QLocalServer* server_ = nullptr;
};

} // namespace tolvane::gui
