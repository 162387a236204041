// The language the wizard speaks: Japanese, the language its texts are
// written in, for a user whose locale is Japanese; English for every other
// locale. The English texts and Qt's own come from translation files (.qm);
// a text without a translation is shown as written, in Japanese.
#pragma once

#include <QString>

enum class WizardLanguage { Japanese, English };

// The language of the locale the variables name, as gettext takes them:
// LANGUAGE (its first entry) unless the locale is "C" or unset, then LC_ALL,
// LC_MESSAGES and LANG, the first one set.
WizardLanguage LanguageOfLocale(const QString& language, const QString& lcAll, const QString& lcMessages,
                                const QString& lang);
// The language of this process's environment.
WizardLanguage LanguageOfEnvironment();

// Installs into the application the translations of language, replacing any
// installed before. False when a translation file could not be loaded; the
// texts it holds are then shown in Japanese.
bool InstallTranslations(WizardLanguage language);
