/*
 * Turns POSIX locale names into Windows language identifiers through a fixed table.
 * userDefaultUILanguage() picks the environment variable and hands its value to
 * languageIdForLocale(), which strips the suffix, tries the full name and then the bare language.
 * Whatever matches nothing ends as 0x0409, US English, so callers get a usable id for unknown
 * input too.
 */
#include "platform/locale.h"

#include <QHash>
#include <cstdlib>

namespace platform {

namespace {
// The low ten bits of an id are the language and the rest the regional variant: 0x0C07 is variant
// 3 of language 0x07, Austrian German.
struct Entry {
    const char* name;
    uint16_t id;
};

// Locales with their own LANGID. A bare language takes its primary entry.
const Entry kLocales[] = {
    {"ar_SA", 0x0401}, {"ar_IQ", 0x0801}, {"ar_EG", 0x0C01}, {"ar_LY", 0x1001},
    {"ar_DZ", 0x1401}, {"ar_MA", 0x1801}, {"ar_TN", 0x1C01}, {"ar_OM", 0x2001},
    {"ar_YE", 0x2401}, {"ar_SY", 0x2801}, {"ar_JO", 0x2C01}, {"ar_LB", 0x3001},
    {"ar_KW", 0x3401}, {"ar_AE", 0x3801}, {"ar_BH", 0x3C01}, {"ar_QA", 0x4001},
    {"ar", 0x0401},
    {"zh_TW", 0x0404}, {"zh_CN", 0x0804}, {"zh_HK", 0x0C04}, {"zh_SG", 0x1004},
    {"zh_MO", 0x1404}, {"zh", 0x0804},
    {"de_DE", 0x0407}, {"de_CH", 0x0807}, {"de_AT", 0x0C07}, {"de_LU", 0x1007},
    {"de_LI", 0x1407}, {"de", 0x0407},
    {"en_US", 0x0409}, {"en_GB", 0x0809}, {"en_AU", 0x0C09}, {"en_CA", 0x1009},
    {"en_NZ", 0x1409}, {"en_IE", 0x1809}, {"en_ZA", 0x1C09}, {"en_IN", 0x4009},
    {"en", 0x0409},
    {"es_ES", 0x0C0A}, {"es_MX", 0x080A}, {"es_GT", 0x100A}, {"es_CR", 0x140A},
    {"es_PA", 0x180A}, {"es_DO", 0x1C0A}, {"es_VE", 0x200A}, {"es_CO", 0x240A},
    {"es_PE", 0x280A}, {"es_AR", 0x2C0A}, {"es_EC", 0x300A}, {"es_CL", 0x340A},
    {"es_UY", 0x380A}, {"es_PY", 0x3C0A}, {"es_BO", 0x400A}, {"es_SV", 0x440A},
    {"es_HN", 0x480A}, {"es_NI", 0x4C0A}, {"es_PR", 0x500A}, {"es_US", 0x540A},
    {"es", 0x0C0A},
    {"fr_FR", 0x040C}, {"fr_BE", 0x080C}, {"fr_CA", 0x0C0C}, {"fr_CH", 0x100C},
    {"fr_LU", 0x140C}, {"fr", 0x040C},
    {"ro_RO", 0x0418}, {"ro", 0x0418},
    {"ru_RU", 0x0419}, {"ru", 0x0419},
    {"it_IT", 0x0410}, {"it", 0x0410}, {"ja_JP", 0x0411}, {"ja", 0x0411},
    {"ko_KR", 0x0412}, {"ko", 0x0412}, {"nl_NL", 0x0413}, {"nl", 0x0413},
    {"pl_PL", 0x0415}, {"pl", 0x0415}, {"pt_BR", 0x0416}, {"pt_PT", 0x0816},
    {"pt", 0x0816}, {"tr_TR", 0x041F}, {"tr", 0x041F},
};

const QHash<QString, uint16_t>& table()
{
    // Built on the first call and only read afterwards; C++ makes the initialisation of a local
    // static thread-safe.
    static const QHash<QString, uint16_t> t = [] {
        QHash<QString, uint16_t> h;
        for (const Entry& e : kLocales)
            h.insert(QString::fromLatin1(e.name), e.id);
        return h;
    }();
    return t;
}
}  // namespace

uint16_t languageIdForLocale(const QString& locale)
{
    // "de_AT.UTF-8@euro" -> "de_AT"
    QString name = locale;
    const int cut = name.indexOf(QRegExp(QStringLiteral("[.@]")));
    if (cut >= 0)
        name.truncate(cut);
    // Accepts the hyphenated form as well: "de-AT" is looked up as "de_AT".
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    if (name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX"))
        return 0x0409;
    const auto& t = table();
    auto it = t.constFind(name);
    if (it != t.constEnd())
        return *it;
    // An unlisted region falls back to its language: "de_BE" misses above, is cut to "de" and
    // gives 0x0407. Only this second lookup ignores case.
    it = t.constFind(name.section(QLatin1Char('_'), 0, 0).toLower());
    if (it != t.constEnd())
        return *it;
    return 0x0409;
}

uint16_t userDefaultUILanguage()
{
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        // A variable set to an empty string counts as unset. The first non-empty one decides even
        // if its locale is unknown: LC_ALL=C with LANG=de_DE gives 0x0409.
        if (v && *v)
            return languageIdForLocale(QString::fromLocal8Bit(v));
    }
    return 0x0409;
}

}  // namespace platform
