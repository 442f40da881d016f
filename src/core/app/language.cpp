/*
 * Picks and installs the translation catalogue for the application's language, choosing between
 * Chinese and English from the preferred language list.
 */
#include "language.h"

#include "logging.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace tolvane::language {

QString catalogueFor(const QStringList& uiLanguages)
{
    // Only the most wanted language decides: a "en-US, zh-CN" system asks for English.
    for (const QString& name : uiLanguages) {
        const QString lower = name.toLower();
        // C and POSIX are skipped so they never decide; a list made only of them gives "en".
        if (lower == u"c" || lower == u"posix")
            continue;
        if (lower == u"zh" || lower.startsWith(u"zh-") || lower.startsWith(u"zh_"))
            return QStringLiteral("zh_CN");
        return QStringLiteral("en");
    }
    return QStringLiteral("en");
}

// The new catalogue is loaded before the old one is removed, so a failed load keeps the previous
// translation installed and returns an empty name.
QString install(const QStringList& uiLanguages)
{
    // Owned by the application; gone with it.
    static QPointer<QTranslator> installed;
    const QString name = catalogueFor(uiLanguages);
    // Parented to the application, so the QPointer becomes null if the application deletes it
    // first.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral(":/i18n/tolvane_%1.qm").arg(name))) {
        qCWarning(lcStartup) << "no translation catalogue for" << name;
        delete translator;
        return QString();
    }
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return name;
}

QString installForSystem()
{
    return install(QLocale::system().uiLanguages());
}

} // namespace tolvane::language
