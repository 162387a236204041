/*
 * Picks Japanese or English from the locale variables and puts the matching translators into the
 * application. Two slots hold them, 0 for the wizard's own texts and 1 for Qt's. Either language
 * fills one slot and empties the other, since the wizard's texts are written in Japanese and Qt's
 * in English. InstallTranslations may be called again to switch, but needs the application object,
 * whose folder it asks for.
 */
#include "pages/wizard_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdlib>
#include <memory>

namespace {

// The wizard's own translations: in an installed tree, relative to the
// folder of kvbackupwiz or to that of kvwizsnap, else where the build made
// them.
constexpr const char* kInstalledDirs[] = {KV_TRANSLATIONS_FROM_PROGRAMS, KV_TRANSLATIONS_FROM_LIBRARIES};
constexpr const char* kBuildDir = KV_BUILD_TRANSLATIONS_DIR;

QString Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? QString::fromLocal8Bit(value) : QString();
}

bool IsNeutral(const QString& locale)
{
    return locale.isEmpty() || locale == QLatin1String("C") || locale.startsWith(QLatin1String("C.")) ||
           locale == QLatin1String("POSIX");
}

std::unique_ptr<QTranslator>& Installed(int which)
{
    // The application does not take ownership of an installed translator, so these slots keep it
    // alive.
    static std::unique_ptr<QTranslator> translators[2];
    return translators[which];
}

// Replaces translator which of the application by one loaded from file in
// one of dirs; false when none holds it.
bool Install(int which, const QString& file, const QStringList& dirs)
{
    if (std::unique_ptr<QTranslator>& old = Installed(which)) {
        QCoreApplication::removeTranslator(old.get());
        old.reset();
    }
    // No file name means the texts as written are already in the wanted language: the emptied slot
    // is a success.
    if (file.isEmpty())
        return true;
    auto translator = std::make_unique<QTranslator>();
    for (const QString& dir : dirs) {
        if (translator->load(file, dir)) {
            QCoreApplication::installTranslator(translator.get());
            Installed(which) = std::move(translator);
            return true;
        }
    }
    return false;
}

}  // namespace

WizardLanguage LanguageOfLocale(const QString& language, const QString& lcAll, const QString& lcMessages,
                                const QString& lang)
{
    QString locale = !lcAll.isEmpty() ? lcAll : !lcMessages.isEmpty() ? lcMessages : lang;
    const QStringList preferred = language.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // With LANG "ja_JP.UTF-8" and LANGUAGE "en:ja" the locale becomes "en", hence English; with
    // LC_ALL "C" LANGUAGE is ignored and the result is English too.
    if (!IsNeutral(locale) && !preferred.isEmpty())
        locale = preferred.first();
    // The separator belongs to the test: "ja_JP.UTF-8" matches, a longer language code that merely
    // begins with "ja" does not.
    const bool japanese = locale == QLatin1String("ja") || locale.startsWith(QLatin1String("ja_")) ||
                          locale.startsWith(QLatin1String("ja."));
    return japanese ? WizardLanguage::Japanese : WizardLanguage::English;
}

WizardLanguage LanguageOfEnvironment()
{
    return LanguageOfLocale(Variable("LANGUAGE"), Variable("LC_ALL"), Variable("LC_MESSAGES"), Variable("LANG"));
}

bool InstallTranslations(WizardLanguage language)
{
    const bool english = language == WizardLanguage::English;
    QStringList ownDirs;
    for (const char* installed : kInstalledDirs)
        ownDirs << QCoreApplication::applicationDirPath() + QLatin1Char('/') + QString::fromUtf8(installed);
    ownDirs << QString::fromUtf8(kBuildDir);
    const bool own = Install(0, english ? QStringLiteral("kvbackupwiz_en") : QString(), ownDirs);
    // Qt's own texts are English already.
    const bool qt = Install(1, english ? QString() : QStringLiteral("qtbase_ja"),
                            {QLibraryInfo::path(QLibraryInfo::TranslationsPath)});
    // Both slots have been handled by now, so a missing file for one does not leave the other in
    // the old language.
    return own && qt;
}
