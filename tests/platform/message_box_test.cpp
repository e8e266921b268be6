// The captions of message box buttons follow the system's language as Windows' own do; every
// variant of a language (Swiss German, Swiss Italian) counts as that language.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/src/user/ui.h"

namespace {

TEST(MessageBoxButtons, CaptionsFollowTheSystemLanguage) {
  const struct {
    const char* languageId;
    const char* yes;
    const char* no;
    const char* cancel;
  } cases[] = {
      {"0x0409", "&Yes", "&No", "Cancel"},     {"0x0407", "&Ja", "&Nein", "Abbrechen"},
      {"0x0807", "&Ja", "&Nein", "Abbrechen"}, {"0x0410", "&S\xEC", "&No", "Annulla"},
      {"0x0810", "&S\xEC", "&No", "Annulla"},  {"0x040C", "&Yes", "&No", "Cancel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.languageId);
    setenv("WINLAYER_LANGID", c.languageId, 1);
    EXPECT_EQ(std::string(winlayer::ButtonText(IDYES)), c.yes);
    EXPECT_EQ(std::string(winlayer::ButtonText(IDNO)), c.no);
    EXPECT_EQ(std::string(winlayer::ButtonText(IDCANCEL)), c.cancel);
    EXPECT_EQ(std::string(winlayer::ButtonText(IDOK)), "OK");
  }
  unsetenv("WINLAYER_LANGID");
}

}  // namespace
