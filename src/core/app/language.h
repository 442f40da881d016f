#pragma once

#include <QStringList>

namespace tolvane::language {

// The catalogue for a list of preferred languages (BCP 47 names, most wanted first):
// "zh_CN" for the first Chinese one, "en" for anything else. The program's own texts
// are written in Chinese, so the Chinese catalogue repeats them.
QString catalogueFor(const QStringList& uiLanguages);

// Installs the embedded catalogue for `uiLanguages` (by default the system's, from
// LANG, LC_MESSAGES and LANGUAGE on Linux) on the running application, replacing the
// one installed before. Returns the catalogue's name.
QString install(const QStringList& uiLanguages);
QString installForSystem();

} // namespace tolvane::language
