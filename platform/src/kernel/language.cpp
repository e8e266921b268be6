// The system's default language, from the layer's setting or the host's locale.
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel/layer.h"

namespace {

struct LocaleLanguage {
  const char* locale;  // language_TERRITORY as in the host's locale names
  LANGID id;
};

// Language ids of the Windows locales. A bare language ("de") takes the first row of that
// language, so each language's main territory comes first.
constexpr LocaleLanguage kLanguages[] = {
    {"en_US", 1033}, {"en_GB", 2057}, {"en_AU", 3081}, {"en_CA", 4105}, {"en_NZ", 5129}, {"en_IE", 6153},
    {"de_DE", 1031}, {"de_CH", 2055}, {"de_AT", 3079}, {"de_LU", 4103}, {"de_LI", 5127}, {"it_IT", 1040},
    {"it_CH", 2064}, {"fr_FR", 1036}, {"fr_BE", 2060}, {"fr_CA", 3084}, {"fr_CH", 4108}, {"fr_LU", 5132},
    {"es_ES", 3082}, {"es_MX", 2058}, {"nl_NL", 1043}, {"nl_BE", 2067}, {"pt_BR", 1046}, {"pt_PT", 2070},
    {"da_DK", 1030}, {"sv_SE", 1053}, {"nb_NO", 1044}, {"fi_FI", 1035}, {"pl_PL", 1045}, {"cs_CZ", 1029},
    {"hu_HU", 1038}, {"ru_RU", 1049}, {"el_GR", 1032}, {"tr_TR", 1055}, {"ja_JP", 1041}, {"ko_KR", 1042},
    {"zh_CN", 2052}, {"zh_TW", 1028},
};

constexpr LANGID kEnglishUs = 1033;

// The id of a locale name such as de_CH.UTF-8 or it_IT@euro; 1033 when it is not in the table.
LANGID LanguageOfLocale(const char* locale) {
  const std::string name(locale, std::strcspn(locale, ".@"));
  for (const LocaleLanguage& row : kLanguages)
    if (name == row.locale) return row.id;
  if (name.size() == 2)
    for (const LocaleLanguage& row : kLanguages)
      if (name.compare(0, 2, row.locale, 2) == 0) return row.id;
  return kEnglishUs;
}

}  // namespace

WINLAYER_API LANGID WINAPI GetSystemDefaultLangID(void) {
  if (const char* setting = std::getenv("WINLAYER_LANGID"); setting != nullptr && setting[0] != '\0') {
    char* end;
    const unsigned long id = std::strtoul(setting, &end, 0);
    if (*end == '\0' && id <= 0xFFFF) return LANGID(id);
  }
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* locale = std::getenv(variable); locale != nullptr && locale[0] != '\0')
      return LanguageOfLocale(locale);
  return kEnglishUs;
}

// The layer knows one language setting for the machine and its user.
WINLAYER_API LANGID WINAPI GetUserDefaultLangID(void) { return GetSystemDefaultLangID(); }
