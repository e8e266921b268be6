// The interface language, text lookups, and the message boxes the setup program shows.
#include <cstring>
#include <map>
#include <string>

#include "common/paths.h"
#include "setup/resource.h"
#include "setup_fixture.h"

namespace {

using Texts = SetupTest;

TEST_F(Texts, LanguageIdsChooseTheTable) {
  struct Case {
    const char* langid;
    const char* code;
  } const cases[] = {
      {"1031", "DE"}, {"2055", "DE"}, {"3079", "DE"}, {"4103", "DE"}, {"5127", "DE"}, {"1040", "IT"},
      {"2064", "IT"}, {"1033", "US"}, {"3082", "US"}, {"1036", "US"}, {"6151", "US"},  // German, no such territory
  };
  for (const Case& c : cases) {
    setenv("WINLAYER_LANGID", c.langid, 1);
    char code[3] = "??";
    SystemLanguageCode(code);
    EXPECT_STREQ(code, c.code) << c.langid;
    // A fresh state empties languageCode, so the choice comes from WINLAYER_LANGID and not from
    // the previous case's code.
    state_ = SetupState{};
    SelectTextTable();
    EXPECT_STREQ(state_.languageCode, c.code);
    EXPECT_STREQ(state_.textTable[0].text, c.code);
  }
}

TEST_F(Texts, LanguageCodeAlreadySetIgnoresCase) {
  // The environment points to IT, yet a code already in the state decides, with case ignored, and
  // it is left as written. "FR" has no table and gives US, not the environment's IT.
  setenv("WINLAYER_LANGID", "1040", 1);
  struct Case {
    const char* code;
    const char* table;
  } const cases[] = {{"de", "DE"}, {"It", "IT"}, {"US", "US"}, {"FR", "US"}};
  for (const Case& c : cases) {
    state_ = SetupState{};
    CopyBounded(state_.languageCode, c.code, sizeof state_.languageCode);
    SelectTextTable();
    EXPECT_STREQ(state_.languageCode, c.code);
    EXPECT_STREQ(state_.textTable[0].text, c.table) << c.code;
  }
}

// Every row of every table is found by its id, whole or cut to the capacity; an id a table lacks,
// 0 among them, gives no text.
TEST(TextLookup, TablesAndCuts) {
  // kTextTables ends with nullptr. Row 0 of each table holds its code, and the rows from 1 up to
  // the one with a null text are the lookups.
  for (const TextTable* table = kTextTables; *table != nullptr; ++table) {
    for (const TextRow* row = *table + 1; row->text != nullptr; ++row) {
      // Capacity 4 leaves room for 3 characters and the terminator, so a row "Abbruch" would come
      // back as "Abb".
      for (const size_t capacity : {size_t{4}, size_t{260}}) {
        char text[260] = "old";
        LookupText(*table, row->id, text, capacity);
        EXPECT_EQ(text, std::string(row->text).substr(0, capacity - 1)) << (*table)[0].text << " " << row->id;
      }
    }
    // An id the table lacks overwrites "old" with an empty string.
    for (const int16_t id : {int16_t{9999}, int16_t{0}}) {
      char text[260] = "old";
      LookupText(*table, id, text, sizeof text);
      EXPECT_STREQ(text, "") << (*table)[0].text << " " << id;
    }
  }
  char text[16] = "old";
  // A null table leaves the buffer as it was, unlike an unknown id, which empties it.
  LookupText(nullptr, IDD_SETUP, text, sizeof text);
  EXPECT_STREQ(text, "old");
}

TEST(TextLookup, BackslashTBecomesATabAfterTheCut) {
  // The backslash-t pair is expanded only after the cut, even inside a path such as "C:\temp". Row
  // 3 cut to capacity 4 is "ab\" and keeps its lone backslash. In row 4 the first backslash
  // escapes nothing: the second one with t still becomes a tab.
  const TextRow table[] = {
      {0, "XX"}, {1, "C:\\temp"}, {2, "a\\t\\tb"}, {3, "ab\\tc"}, {4, "\\\\tx"}, {1, "second"}, {0, nullptr},
  };
  struct Case {
    int16_t id;
    size_t capacity;
    const char* text;
  } const cases[] = {
      {1, 260, "C:\temp"},                                     // the first row with the id wins
      {2, 260, "a\t\tb"},  {3, 260, "ab\tc"}, {3, 4, "ab\\"},  // the pair was cut apart before the expansion
      {4, 260, "\\\tx"},
  };
  for (const Case& c : cases) {
    char text[260];
    LookupText(table, c.id, text, c.capacity);
    EXPECT_STREQ(text, c.text) << c.id << "/" << c.capacity;
  }
}

// The script front end writes each message box as one line on standard error.
TEST_F(Texts, MessageCaptionIsTheTitlesFileName) {
  struct Case {
    const char* text;
    const char* title;
    int result;
    const char* line;
  } const cases[] = {
      {"Done.", "C:\\Program Files\\Sample\\setup.exe", IDOK, "MessageBox \"setup.exe\": Done.\n"},
      {"Done.", "Z:/home/me/setup.exe", IDOK, "MessageBox \"setup.exe\": Done.\n"},
      {"Done.", "C:\\dir\\", IDOK, "MessageBox \"C:\\dir\\\": Done.\n"},
      {"Done.", "", IDOK, "MessageBox \"\": Done.\n"},
      {"", "C:\\setup.exe", IDCANCEL, ""},
      {nullptr, "C:\\setup.exe", IDCANCEL, ""},
  };
  // The caption is the part of the title after its last '\' or '/'. A title that ends in a
  // separator stays whole. An empty or null text shows no box and returns IDCANCEL.
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    const int result = ShowMessage(nullptr, c.text, c.title, MB_OK);
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.result) << c.title;
    EXPECT_NE(output.find(c.line), std::string::npos) << output;
    // find("") always matches, so for a case with no box, the check that no "MessageBox" line
    // appears is the one that tests anything.
    if (c.line[0] == '\0') {
      EXPECT_EQ(output.find("MessageBox"), std::string::npos) << output;
    }
  }
}

TEST_F(Texts, TextMessagesAndSystemErrors) {
  // ShowTextMessage needs a table to look up IDS_BROKEN_FILE, so one is selected before any case
  // runs.
  SelectTextTable();
  struct Case {
    int (*show)();
    int result;
    const char* line;  // empty: no box at all
  } const cases[] = {
      {[] { return ShowTextMessage(nullptr, IDS_BROKEN_FILE, "C:\\setup.exe", MB_ICONERROR); }, IDOK,
       "MessageBox \"setup.exe\": Broken file, please download again.\n"},
      {[] { return ShowTextMessage(nullptr, 4242, "C:\\setup.exe", MB_OK); }, IDCANCEL, ""},
      {[] {
         // Error 0 makes ShowSystemError use the last error. Clearing it first stops an error left
         // by earlier calls from showing a box. With nothing set, the call returns 0.
         SetLastError(0);
         return ShowSystemError(nullptr, 0, "C:\\setup.exe");
       },
       0, ""},
      {[] { return ShowSystemError(nullptr, ERROR_CANNOT_MAKE, nullptr); }, IDOK,
       "MessageBox \"\": The directory or file cannot be created.\n"},
      {[] {
         SetLastError(ERROR_ACCESS_DENIED);
         return ShowSystemError(nullptr, 0, "C:\\setup.exe");
       },
       IDOK, "MessageBox \"setup.exe\": Access is denied.\n"},
      {[] { return ShowSystemError(nullptr, 12345, "C:\\setup.exe"); }, IDCANCEL, ""},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    const int result = c.show();
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.result) << c.line;
    if (c.line[0] != '\0') {
      EXPECT_NE(output.find(c.line), std::string::npos) << output;
    } else {
      EXPECT_EQ(output.find("MessageBox"), std::string::npos) << output;
    }
  }
}

// Runs the installer's dialog template, applies the ids at its start-up over a title "kept",
// and reads back the title and the texts of the controls that show interface texts.
std::map<int, std::string> DialogWithTexts(TextTable table, const int16_t* ids) {
  // Statics, because the dialog procedure is a lambda without captures, turned into a function
  // pointer, and cannot capture table or ids.
  static TextTable appliedTable;
  static const int16_t* appliedIds;
  static std::map<int, std::string> shown;  // by control id; the title under 0
  appliedTable = table;
  appliedIds = ids;
  shown.clear();
  DialogBoxParamA(
      nullptr, MAKEINTRESOURCEA(1000), nullptr,
      [](HWND dialog, UINT message, WPARAM, LPARAM) -> INT_PTR {
        if (message == WM_INITDIALOG) {
          // "kept" is set first so the result shows whether ApplyTexts changed the title.
          SetWindowTextA(dialog, "kept");
          ApplyTexts(dialog, appliedTable, appliedIds);
          char text[260];
          GetWindowTextA(dialog, text, sizeof text);
          shown[0] = text;
          // The texts are read inside WM_INITDIALOG, right after ApplyTexts, so shown is filled
          // before DialogBoxParamA returns.
          for (int id : {99, 2, 1031, 1033, 1041, 1042, 1043}) {
            GetDlgItemTextA(dialog, id, text, sizeof text);
            shown[id] = text;
          }
        }
        if (message == WM_CLOSE) EndDialog(dialog, 0);
        return message == WM_INITDIALOG;
      },
      0);
  return shown;
}

TEST_F(Texts, DialogTextsAreApplied) {
  const std::map<int, std::string> german = {
      {0, "Installation"},
      {99, "&OK"},
      {2, "Abbruch"},
      {1031, "Zielpfad:"},
      {1033, "..."},
      {1041, "Programmgruppe erstellen"},
      {1042, "Desktop-Symbol anlegen"},
      {1043, "Symbol in der Schnellstartleiste anlegen"},
  };
  EXPECT_EQ(DialogWithTexts(kTextTables[1], kDialogTextIds), german);
  // A leading 0 leaves the title alone, a text the table lacks clears its control, and the
  // list ends at its next 0.
  const int16_t ids[] = {0, IDCANCEL, 1033, 0, IDC_OK};
  const std::map<int, std::string> partial = {
      {0, "kept"}, {99, "&"}, {2, "Annulla"}, {1031, ""}, {1033, ""}, {1041, ""}, {1042, ""}, {1043, ""},
  };
  EXPECT_EQ(DialogWithTexts(kTextTables[2], ids), partial);
}

TEST_F(Texts, InitSetupNotesTheModuleAndTheTexts) {
  setenv("WINLAYER_LANGID", "2055", 1);
  // With 2055 InitSetup picks DE and kTextTables[1], and records the running module's file name as
  // setupPath.
  InitSetup(nullptr);
  EXPECT_STREQ(state_.languageCode, "DE");
  EXPECT_EQ(state_.textTable, kTextTables[1]);
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, sizeof path);
  EXPECT_STREQ(state_.setupPath, path);
}

}  // namespace
