// SPDX-License-Identifier: MIT
// Locale names to the engine's languages.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/core/preferred_languages.h"

namespace vask::core {
namespace {

using ::testing::ElementsAre;

// Locale names become language tags one at a time, then whole lists become the languages given to
// the engine. A name that yields no tag is left out of the list, and a list with no tags left
// falls back to en-US.
TEST(Bcp47FromPosixLocale, ConvertsLanguageTerritoryScriptAndVariant) {
  struct Case {
    const char* name;
    std::optional<std::string> tag;
  };
  // The charset is dropped and letter case corrected, so DE_at gives de-AT. A script modifier goes
  // before the territory (sr-Latn-RS), valencia goes last and euro disappears. One malformed part
  // rejects the whole name: de_DEU gives nothing, not de.
  const Case cases[] = {
      {"de_DE.UTF-8", "de-DE"},
      {"de_DE", "de-DE"},
      {"de.UTF-8", "de"},
      {"de", "de"},
      {"en_US.ISO-8859-1", "en-US"},
      {"pt_br.utf8", "pt-BR"},
      {"DE_at", "de-AT"},
      {"ast_ES.UTF-8", "ast-ES"},
      {"es_419.UTF-8", "es-419"},
      {"de_DE.ISO-8859-15@euro", "de-DE"},
      {"sr_RS.UTF-8@latin", "sr-Latn-RS"},
      {"sr_RS@cyrillic", "sr-Cyrl-RS"},
      {"uz_UZ@cyrillic", "uz-Cyrl-UZ"},
      {"ca_ES.UTF-8@valencia", "ca-ES-valencia"},
      {"C", std::nullopt},
      {"POSIX", std::nullopt},
      {"C.UTF-8", std::nullopt},
      {"C.utf8", std::nullopt},
      {"", std::nullopt},
      {"_DE", std::nullopt},
      {"d3_DE", std::nullopt},
      {"deutsch_DE", std::nullopt},
      {"de_DEU", std::nullopt},
      {"de_D1", std::nullopt},
      {"de_", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(bcp47_from_posix_locale(c.name), c.tag) << c.name;
}

// In the first list five names shrink to two: de-DE and de each occur twice and keep their first
// place, and C yields no tag.
TEST(PreferredLanguages, KeepsOrderDropsRepeatsAndFallsBackToEnUs) {
  // g_get_language_names for LANG=de_DE.UTF-8
  EXPECT_THAT(preferred_languages({"de_DE.UTF-8", "de_DE", "de.UTF-8", "de", "C"}),
              ElementsAre("de-DE", "de"));
  // LANGUAGE=fr_CA:de
  EXPECT_THAT(preferred_languages({"fr_CA", "fr", "de", "C"}), ElementsAre("fr-CA", "fr", "de"));
  // LANG=C.UTF-8, POSIX, nothing at all
  EXPECT_THAT(preferred_languages({"C.UTF-8", "C"}), ElementsAre("en-US"));
  EXPECT_THAT(preferred_languages({"POSIX"}), ElementsAre("en-US"));
  // An empty list takes the same fallback, so the result is not empty.
  EXPECT_THAT(preferred_languages({}), ElementsAre("en-US"));
}

}  // namespace
}  // namespace vask::core
