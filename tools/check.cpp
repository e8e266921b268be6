// The folder check of pack and make: reads a product's folder as the installer will read its
// payload, with the installer's own rules, and says what the installer will show and install.
// Names the installer or Windows would refuse are errors, and nothing is written; what passes
// but will surprise the product's maker (a bare title, a missing key, a file that replaces
// another) is a warning.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "format/container.h"
#include "payload.h"
#include "product/description.h"

namespace payload {

namespace {

namespace fs = std::filesystem;

// What the installer shows with its English interface texts, on a machine whose program-files
// folder is the usual one.
constexpr char SetupTitle[] = "Setup";
// Joined with the group, this gives the destination that Show prints and the path length that
// CheckTargets measures.
constexpr char ProgramFilesFolder[] = "C:\\Program Files";
// ScanDescription seeds the language list with these two before any language file is read, so a
// language file whose code is English or German adds no second item.
constexpr struct {
  LanguageCode code;
  const char* name;
} DefaultLanguages[] = {{English, "English"}, {German, "German"}};

// The format attribute lets the compiler check each call's arguments against its printf format
// string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  // vsnprintf cuts a longer message to 1023 bytes plus the terminating zero, so Format never
  // writes past this buffer.
  char text[1024];
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return text;
}

// A text of the payload (code page 1252) in double quotes, as the terminal shows it.
std::string Quoted(const std::string& text) { return "\"" + Cp1252ToUtf8(text) + "\""; }

// Windows finds names without regard to letter case, in code page 1252 beyond ASCII too.
std::string FoldCase(const std::string& name) {
  std::string folded = name;
  // Each byte is cast to unsigned char first, so bytes from 0x80 up reach Cp1252Lower as 128 to
  // 255 rather than as negative values.
  for (char& c : folded) c = char(format::Cp1252Lower(static_cast<unsigned char>(c)));
  return folded;
}

// The folder tag of an edition entry "TAG/TEXT", and its text.
std::string EditionTagOf(const std::string& entry) { return entry.substr(0, entry.find('/')); }
// Without a '/', find gives npos and npos + 1 wraps to 0, so the whole entry is the text, just as
// EditionTagOf then takes the whole entry as the tag.
std::string EditionTextOf(const std::string& entry) { return entry.substr(entry.find('/') + 1); }

// True when some edition installs the entry: it lies in the root or in an edition's folder.
bool Installed(const std::string& name) {
  // An entry counts as installed when EditionPart finds it under any edition's tag.
  for (const char* entry : EditionEntries)
    if (EditionPart(name.c_str(), EditionTagOf(entry).c_str()) != nullptr) return true;
  return false;
}

std::string FileNameOf(const std::string& name) {
  // Both separators count, so "xp\\A.EXE" and "xp/A.EXE" both give "A.EXE"; a name without one is
  // returned whole.
  const size_t separator = name.find_last_of("\\/");
  return separator == std::string::npos ? name : name.substr(separator + 1);
}

}  // namespace

// Returns an empty string when the name is accepted, otherwise one message; PlainNameFault
// decides, and this switch only words its finding.
std::string NameRefusal(const std::string& name) {
  const std::string shown = Quoted(name);
  switch (PlainNameFault(name.c_str())) {
    case NameFault::None: {
      // DEL and the C1 characters are control characters as well, which no name typed on Windows
      // holds.
      const auto control = std::find_if(name.begin(), name.end(), format::IsCp1252Control);
      // Neither PlainNameFault nor the control scan objects, so the empty string marks the name as
      // accepted.
      if (control == name.end()) return "";
      return Format("%s holds the control character 0x%02X, which names cannot hold", shown.c_str(),
                    static_cast<unsigned char>(*control));
    }
    case NameFault::ForbiddenCharacter: {
      // Reports the first character that IsForbiddenInName flags.
      const char bad = *std::find_if(name.begin(), name.end(), IsForbiddenInName);
      // Characters below 0x20 are shown in hex, since printing them with %c would put the raw
      // control character on the terminal.
      if (static_cast<unsigned char>(bad) < 0x20)
        return Format("%s holds the control character 0x%02X, which Windows names cannot hold", shown.c_str(),
                      static_cast<unsigned char>(bad));
      return Format("%s holds the character '%c', which Windows names cannot hold", shown.c_str(), bad);
    }
    case NameFault::TrailingDot:
      return Format("%s ends in a dot, which Windows drops: the installer refuses the name", shown.c_str());
    case NameFault::TrailingSpace:
      return Format("%s ends in a space, which Windows drops: the installer refuses the name", shown.c_str());
    case NameFault::DeviceName:
      return Format("%s is the name of a device, which Windows reserves with any extension: the installer refuses it",
                    shown.c_str());
    // An empty name and a dot name get no message of their own and fall through to the general one
    // below the switch.
    case NameFault::Empty:
    case NameFault::DotName:
      break;
  }
  return Format("%s is no name Windows can hold", shown.c_str());
}

std::string GroupRefusal(const std::string& group, bool fromGroupKey) {
  const std::string refusal = NameRefusal(group);
  if (refusal.empty()) return "";
  return "the group " + refusal +
         ": the installer would propose no destination and make no shortcuts and no uninstall entry; " +
         (fromGroupKey ? "give Group= a folder name"
                       : "the group is FILE_ID.DIZ's product name: give INSTALL.INF a Group= line with a folder name");
}

namespace {

// The installer's findings and the check's messages.
class Check {
 public:
  // Keeps references to the folder and the source list, so both must outlive the Check;
  // CheckProductFolder builds and runs it within one expression.
  Check(const fs::path& folder, const std::vector<Source>& sources) : folder_(folder), sources_(sources) {}
  int Run();

 private:
  struct Language {
    LanguageCode code;
    std::string name;  // code page 1252
  };
  // What one edition installs, in archive order.
  struct Edition {
    // files counts distinct target names in the edition, so a file that replaces another adds
    // nothing.
    std::string tag;
    std::string text;
    int files = 0;
    std::string mainProgram;   // archive name of the main program
    std::string documents[4];  // archive names, by Document
    // Counts the edition's files whose language code is German; Show offers the Bestellung
    // shortcut only when this is above zero.
    int germanFiles = 0;
    bool uninstaller = false;
    // Keyed by the case-folded file name alone, so files in the root and in the edition folder
    // with the same name share one entry.
    std::map<std::string, std::string> targets;  // folded file name: archive name
  };

  void Refuse(const Source& source, const std::string& reason);
  void Warn(const std::string& subject, const std::string& text);
  bool ReadContent(const Source& source, std::vector<uint8_t>& data);

  void CheckNames();
  void CheckName(const Source& source);
  void CheckCase();
  void ScanDescription();
  void ReadDescription(const Source& source, const char* text);
  void ReadInstallKeys(const Source& source, const char* text);
  void ReadLanguage(const Source& source, const std::vector<uint8_t>& data);
  void WarnSpacedLanguageName(const Source& source, const std::string& name);
  void CheckGroup();
  void CheckDescription();
  Edition Install(const std::string& entry);
  void CheckEditions();
  void CheckTargets();
  void Show() const;

  const fs::path& folder_;
  const std::vector<Source>& sources_;
  // Counts refusals from CheckName, CheckCase, CheckGroup and CheckTargets; any refusal stops Run
  // before warnings and the summary.
  int errors_ = 0;           // names refused
  // Set by ReadContent; Run then returns ExitIoError ahead of every other result.
  bool unreadable_ = false;  // a file could not be read

  // The description scan's results, as the installer's fold gives them.
  ProductFacts facts_ = {};
  std::string firstLine_;    // FILE_ID.DIZ's
  // The shown name that refusals of the group are reported against: FILE_ID.DIZ when it set the
  // group, INSTALL.INF when it gives Group=.
  std::string groupSource_;  // the file that gave the group
  std::vector<Language> languages_;
  std::vector<Edition> editions_;
};

void Check::Refuse(const Source& source, const std::string& reason) {
  // Each refusal is printed with the folder joined to the entry's shown path and adds one to
  // errors_; Warn counts nothing.
  Report("%s: %s", (folder_ / source.shown).c_str(), reason.c_str());
  ++errors_;
}

void Check::Warn(const std::string& subject, const std::string& text) {
  Report("warning: %s: %s", subject.c_str(), text.c_str());
}

// The entry's data as the engine hands it to the description scan: followed by a zero byte.
bool Check::ReadContent(const Source& source, std::vector<uint8_t>& data) {
  if (const char* reason = ReadWhole(source.path, data)) {
    Report("%s: cannot read: %s", source.path.c_str(), reason);
    unreadable_ = true;
    return false;
  }
  // The appended zero lets the scan read the data as a C string; ReadLanguage passes size() - 1 so
  // the zero stays out of the file's length.
  data.push_back(0);
  return true;
}

// ---- Names the archive, Windows or the installer refuse ----

void Check::CheckName(const Source& source) {
  // An entry with an empty archive name is reported as holding a character that code page 1252
  // cannot hold.
  if (source.name.empty()) {
    Refuse(source, "has a character that code page 1252, the archive's names, cannot hold");
    return;
  }
  if (source.name.size() > container::MaxNameLength) {
    Refuse(source, Format("a name of %zu bytes; an archive's names have at most %u", source.name.size(),
                          container::MaxNameLength));
    return;
  }
  // Checks each backslash-separated part in turn; because the loop runs while start <= size, the
  // last part is checked too, and an empty part, as in "a\\\\b" or a trailing "\\", reaches
  // NameRefusal as an empty name.
  size_t start = 0;
  while (start <= source.name.size()) {
    size_t end = source.name.find('\\', start);
    if (end == std::string::npos) end = source.name.size();
    const std::string refusal = NameRefusal(source.name.substr(start, end - start));
    // For "a\\b" the parts are "a" (start 0, end 1) and "b" (start 2, end 3); start then becomes
    // 4, past the size of 3, and the loop ends.
    start = end + 1;
    if (!refusal.empty()) {
      // Only the first refused part is reported, so each entry adds at most one error here.
      Refuse(source, refusal);
      return;
    }
  }
}

// Windows holds one of two names that differ only in letter case.
void Check::CheckCase() {
  std::map<std::string, const Source*> seen;
  for (const Source& source : sources_) {
    if (source.name.empty()) continue;
    // The first entry under a folded name is kept; each later one is refused and names that first
    // entry. Empty names are skipped, as CheckName has already refused them.
    const auto [found, fresh] = seen.emplace(FoldCase(source.name), &source);
    if (!fresh)
      Refuse(source, Format("differs from %s only in letter case, and Windows holds only one of them",
                            found->second->shown.c_str()));
  }
}

void Check::CheckNames() {
  for (const Source& source : sources_) CheckName(source);
  CheckCase();
}

// ---- The description scan, in archive order ----

void Check::ReadDescription(const Source& source, const char* text) {
  // Keeps the first line up to the first CR or LF, for the warnings in CheckDescription.
  firstLine_.assign(text, std::strcspn(text, "\r\n"));
  // Reads whether a group was set before folding, so the group is credited to this description
  // only when no earlier entry had given one.
  const bool grouped = facts_.group[0] != '\0';
  FoldDescription(facts_, text);
  if (!grouped) groupSource_ = source.shown;
}

void Check::ReadInstallKeys(const Source& source, const char* text) {
  FoldInstallKeys(facts_, text);
  // Listed in the order of InstallKeys, so fields[key] is the folded value of InstallKeys[key].
  const char* const fields[InstallKeyCount] = {facts_.productId, facts_.group, facts_.windowClass};
  for (size_t key = 0; key < InstallKeyCount; ++key) {
    size_t length = 0;
    // Finds the raw value in the text so that a warning can show it beside what the fold kept.
    const char* value = FindInfValue(text, InstallKeys[key], length);
    if (value == nullptr) continue;
    if (key == GroupKeyIndex) groupSource_ = source.shown;
    if (facts_.keyCut[key])
      Warn(source.shown, Format("%s=%s is cut to %s, the %zu characters the installer keeps", InstallKeys[key],
                                Cp1252ToUtf8(std::string(value, length)).c_str(), Cp1252ToUtf8(fields[key]).c_str(),
                                InstallKeyCapacities[key] - 1));
  }
}

void Check::ReadLanguage(const Source& source, const std::vector<uint8_t>& data) {
  char baseName[BaseNameCapacity];
  BaseNameOfLanguageFile(source.name.c_str(), baseName, sizeof baseName);
  // Only a file after the first is compared: the first language file's base name is what
  // FoldLanguageFileName stores below.
  if (facts_.baseName[0] != '\0' && !EqualNoCase(baseName, facts_.baseName)) {
    Warn(source.shown, Format("its base name is not %s, the first language file's: its language does not filter "
                              "files named %s_XX.*",
                              Cp1252ToUtf8(facts_.baseName).c_str(), Cp1252ToUtf8(baseName).c_str()));
  }
  FoldLanguageFileName(facts_, source.name.c_str());
  LanguageOfFile language;
  ReadLanguageOfFile(source.name.c_str(), data.data(), data.size() - 1, Cp1252FromUnits, language);
  // Both checks come before WarnSpacedLanguageName, so the name it receives is never empty and
  // front() and back() are valid.
  if (language.name[0] == '\0') {
    Warn(source.shown,
         "adds no language: a language file starts with a \"[\" line and names itself in "
         "Language=NAME");
    return;
  }
  if (!language.coded) {
    Warn(source.shown, "adds no language: its name has no two-letter code in front of .LNG");
    return;
  }
  WarnSpacedLanguageName(source, language.name);
  // A code that is already listed, whether a default or from an earlier file, keeps its first name
  // and this file adds nothing.
  for (const Language& known : languages_)
    if (known.code == language.code) return;
  languages_.push_back({language.code, language.name});
}

// The language list shows a name as the file gives it, spaces included, and a script that checks
// or unchecks the language must give them too: "Language=Italiano (Italian)" names "Italiano ".
void Check::WarnSpacedLanguageName(const Source& source, const std::string& name) {
  const bool leading = name.front() == ' ', trailing = name.back() == ' ';
  if (!leading && !trailing) return;
  // For " Italiano " both ends hold a space and the warning says "begins and ends with a space".
  const char* where = leading && trailing ? "begins and ends with a space"
                      : leading           ? "begins with a space"
                                          : "ends in a space";
  Warn(source.shown, Format("its language name %s %s, which the language list shows and a script must give: the "
                            "name runs from right behind \"Language=\" to the first \"(\", \"=\" or line end",
                            Quoted(name).c_str(), where));
}

void Check::ScanDescription() {
  for (const auto& language : DefaultLanguages) languages_.push_back({language.code, language.name});
  std::vector<uint8_t> data;
  for (const Source& source : sources_) {
    // Directories and names that code page 1252 cannot hold are skipped, as CheckName has already
    // refused the latter.
    if (source.directory || source.name.empty()) continue;
    const DescribingEntry kind = DescribingEntryOf(source.name.c_str());
    // An unreadable entry is skipped here, but ReadContent has set unreadable_, and Run returns
    // ExitIoError before any further result.
    if (kind == DescribingEntry::None || !ReadContent(source, data)) continue;
    const char* text = reinterpret_cast<const char*>(data.data());
    if (kind == DescribingEntry::Description) ReadDescription(source, text);
    if (kind == DescribingEntry::InstallKeys) ReadInstallKeys(source, text);
    if (kind == DescribingEntry::Language) ReadLanguage(source, data);
  }
  // Runs once after every describing entry, so results that depend on all of them are settled
  // before CheckGroup and CheckTargets read facts_.
  FinishDescription(facts_);
}

// The warnings about what the description scan found.
void Check::CheckDescription() {
  const std::string heading = std::string(facts_.productName) + " " + facts_.version;
  // The branches are exclusive: only the first problem found with the first line is warned about.
  if (!facts_.described) {
    Warn(DescriptionName,
         "missing: the installer's title is a bare \"Setup\" and it shows no heading; its first "
         "line names the product: NAME Version VERSION");
  } else if (facts_.productName[0] == '\0') {
    Warn(DescriptionName, Format("its first line \"%s\" gives no product name: the line is empty or starts with "
                                 "\"(\" or \"[\"",
                                 Cp1252ToUtf8(firstLine_).c_str()));
  } else if (facts_.descriptionCut) {
    Warn(DescriptionName, Format("its first line \"%s\" is longer than the installer keeps: the heading is %s",
                                 Cp1252ToUtf8(firstLine_).c_str(), Quoted(heading).c_str()));
  } else if (facts_.version[0] == '\0' || heading.front() == ' ' || heading.back() == ' ' ||
             heading.find("  ") != std::string::npos) {
    Warn(DescriptionName,
         Format("its first line \"%s\" gives the title %s, with a stray space; the title is the product name, "
                "\" Version \" and the version, up to the first \"(\" or \"[\"",
                Cp1252ToUtf8(firstLine_).c_str(), Quoted(std::string(SetupTitle) + " " + heading).c_str()));
  }

  // Indexed like InstallKeys (ID, Group, Class), so Consequences[i] explains the missing key
  // InstallKeys[i].
  constexpr const char* Consequences[] = {
      "the installer does not remember the destination for the next run",
      "the program folder, the Start-menu group and the uninstall entry take the product name",
      "running copies of the product are found by the group as their window class",
  };
  // Without any INSTALL.INF entry, one combined warning replaces the three separate ones for
  // missing keys.
  if (facts_.installKeyEntries == 0) {
    Warn("INSTALL.INF", "missing: no ID, Group or Class key; " + std::string(Consequences[0]) + ", " + Consequences[1] +
                            ", and " + Consequences[2]);
  } else {
    for (size_t i = 0; i < InstallKeyCount; ++i)
      if (!facts_.keyGiven[i]) Warn("INSTALL.INF", Format("no %s= key: %s", InstallKeys[i], Consequences[i]));
  }
  if (facts_.group[0] == '\0')
    Warn("group",
         "none: the installer proposes no destination and makes no uninstall entry and no shortcuts; name "
         "the product on FILE_ID.DIZ's first line or give Group= a folder name");
}

// A group that is no folder name leaves the installer without a destination, and the product
// without shortcuts and uninstall entry: an error, unlike having none, which is the product's
// maker's choice.
void Check::CheckGroup() {
  // Having no group is no error; CheckDescription warns about it later.
  if (facts_.group[0] == '\0') return;
  const std::string refusal = GroupRefusal(facts_.group, facts_.keyGiven[GroupKeyIndex]);
  if (refusal.empty()) return;
  // Counted with the refused names, so a group that is no folder name also stops Run before
  // anything is written.
  Report("%s: %s", (folder_ / groupSource_).c_str(), refusal.c_str());
  ++errors_;
}

// ---- The installation pass, once per edition, every language checked ----

Check::Edition Check::Install(const std::string& entry) {
  Edition edition;
  edition.tag = EditionTagOf(entry);
  edition.text = EditionTextOf(entry);
  for (const Source& source : sources_) {
    if (source.directory || source.name.empty()) continue;
    const char* part = EditionPart(source.name.c_str(), edition.tag.c_str());
    const std::string fileName = FileNameOf(source.name);
    // Entries outside this edition, and those whose file name is not plain, are not counted among
    // the edition's files.
    if (part == nullptr || !IsPlainName(fileName.c_str())) continue;
    if (LanguageCodeOfName(part, facts_.baseName) == German) ++edition.germanFiles;
    // Documents are recorded by kind and still counted below; a NeverInstalled file is skipped
    // entirely; TakesMainProgram is told whether a main program has already been chosen.
    if (const Document document = DocumentOf(fileName.c_str()); document != Document::None) {
      edition.documents[size_t(document)] = source.name;
    } else if (NeverInstalled(fileName.c_str())) {
      continue;
    } else if (TakesMainProgram(fileName.c_str(), !edition.mainProgram.empty())) {
      edition.mainProgram = source.name;
    }
    if (EqualNoCase(fileName.c_str(), UninstallProgram)) edition.uninstaller = true;
    const auto [found, fresh] = edition.targets.emplace(FoldCase(fileName), source.name);
    if (fresh) {
      ++edition.files;
    } else if (found->second.find('\\') == std::string::npos && source.name.find('\\') != std::string::npos) {
      Warn(source.shown,
           Format("replaces the root file %s in the %s", Cp1252ToUtf8(found->second).c_str(), edition.text.c_str()));
      found->second = source.name;
    }
  }
  return edition;
}

void Check::CheckEditions() {
  for (const char* entry : EditionEntries) editions_.push_back(Install(entry));

  std::string withoutUninstaller;
  for (const Edition& edition : editions_) {
    const std::string program = Cp1252ToUtf8(FileNameOf(edition.mainProgram));
    if (edition.mainProgram.empty()) {
      Warn(edition.text, Format("no main program (a .EXE in the root or in %s\\): the installer makes no shortcuts",
                                edition.tag.c_str()));
    } else if (EqualNoCase(program.c_str(), UninstallProgram) && program[0] >= 'a' && program[0] <= 'z') {
      Warn(edition.text,
           Format("no main program but the uninstaller %s, which the shortcuts would start", program.c_str()));
    } else if (EqualNoCase(program.c_str(), UninstallProgram)) {
      Warn(edition.text, Format("the main program is %s, the uninstaller: name it with a lower-case first letter "
                                "(uninst.exe), so that it never takes the product's place",
                                Cp1252ToUtf8(edition.mainProgram).c_str()));
    }
    // Collects the texts of every edition without the uninstaller, so a single warning names them
    // all.
    if (!edition.uninstaller) withoutUninstaller += (withoutUninstaller.empty() ? "" : ", ") + edition.text;
  }
  if (!withoutUninstaller.empty())
    Warn(UninstallProgram, "missing in the " + withoutUninstaller +
                               ": the uninstall entry and the Uninstall shortcut point to it; payload uninstaller "
                               "DIR makes it");

  // Files outside the root and the edition folders are packed but never installed.
  std::map<std::string, int> unused;
  for (const Source& source : sources_) {
    if (!source.directory && !source.name.empty() && !Installed(source.name))
      ++unused[fs::path(source.shown).parent_path().string()];
  }
  for (const auto& [folder, count] : unused)
    Warn(folder + "/", Format("%d %s never installed: the installer takes the root's files and those of the edition "
                              "folders 9x and xp, not of the folders below them",
                              count, count == 1 ? "file is" : "files are"));
}

// The target of every installed file, in the destination the installer proposes, must fit in a
// path.
void Check::CheckTargets() {
  const std::string destination = std::string(ProgramFilesFolder) + "\\" + facts_.group;
  for (const Source& source : sources_) {
    if (source.directory || source.name.empty() || !Installed(source.name)) continue;
    const std::string target = destination + "\\" + FileNameOf(source.name);
    // One place is left for the terminating zero, so a path of TargetCapacity characters or more
    // is refused; the limit quoted is TargetCapacity - 1.
    if (target.size() >= TargetCapacity)
      Refuse(source, Format("too long to install: in the proposed destination its path %s has %zu characters, and "
                            "a path has at most %zu",
                            Cp1252ToUtf8(target).c_str(), target.size(), TargetCapacity - 1));
  }
}

// ---- What the installer will show ----

void Check::Show() const {
  const std::string heading = facts_.described ? std::string(facts_.productName) + " " + facts_.version : "";
  // Without FILE_ID.DIZ the title is the bare SetupTitle and the heading is empty.
  const std::string title = facts_.described ? std::string(SetupTitle) + " " + heading : SetupTitle;
  Print("%s, as the installer will show it:", folder_.c_str());
  Print("  title         %s", Quoted(title).c_str());
  Print("  heading       %s", Quoted(heading).c_str());
  Print("  group         %s", Quoted(facts_.group).c_str());
  Print("  ID            %s", Quoted(facts_.productId).c_str());
  Print("  window class  %s%s", Quoted(facts_.windowClass).c_str(), facts_.classFromGroup ? " (the group)" : "");
  if (IsPlainName(facts_.group))
    Print("  destination   %s\\%s", ProgramFilesFolder, Cp1252ToUtf8(facts_.group).c_str());
  else
    Print("  destination   none proposed");

  // The language list sorts its items by their text, without regard to letter case.
  std::vector<Language> languages = languages_;
  // stable_sort keeps names that differ only in letter case in the order they were added, defaults
  // first.
  std::stable_sort(languages.begin(), languages.end(), [](const Language& a, const Language& b) {
    return format::CompareCp1252NoCase(a.name, b.name) < 0;
  });
  std::string shown;
  for (const Language& language : languages) {
    // The low byte holds the code's first letter and the high byte its second, so the code prints
    // as two letters.
    const char code[3] = {char(language.code & 0xFF), char(language.code >> 8), '\0'};
    shown += (shown.empty() ? "" : ", ") + Quoted(language.name) + " (" + code + ")";
  }
  Print("  languages     %s", shown.c_str());

  for (const Edition& edition : editions_) {
    Print("  %s, folder %s: %d files", edition.text.c_str(), edition.tag.c_str(), edition.files);
    // Shortcuts need both a main program and a group that is a plain name; otherwise the edition
    // shows "none".
    if (edition.mainProgram.empty() || !IsPlainName(facts_.group)) {
      Print("    shortcuts     none");
      continue;
    }
    Print("    main program  %s: %s on the desktop, in Quick Launch and the Start menu",
          Cp1252ToUtf8(edition.mainProgram).c_str(), Quoted(facts_.group).c_str());
    std::string group = std::string("\"Uninstall\" (") + UninstallProgram + ")";
    // Indexed by Document; index 0 is never used, so the loop starts at 1.
    constexpr const char* Shortcuts[] = {"", "License", "Order", "Bestellung"};
    for (size_t document = 1; document < 4; ++document) {
      if (edition.documents[document].empty()) continue;
      if (Document(document) == Document::Bestellung && edition.germanFiles == 0) continue;
      group += std::string(", \"") + Shortcuts[document] + "\" (" + Cp1252ToUtf8(edition.documents[document]) + ")";
    }
    Print("    Start menu    %s", group.c_str());
  }
}

int Check::Run() {
  // Every refusal is gathered before the exit decisions below, and warnings and the summary follow
  // only when nothing was refused and every file could be read.
  CheckNames();
  ScanDescription();
  CheckGroup();
  CheckTargets();
  if (unreadable_) return ExitIoError;
  if (errors_ > 0) {
    Report("%s: %d %s: nothing written", folder_.c_str(), errors_, errors_ == 1 ? "name refused" : "names refused");
    return ExitFolderRefused;
  }
  CheckDescription();
  CheckEditions();
  Show();
  std::fflush(stdout);
  return ExitOk;
}

}  // namespace

int CheckProductFolder(const fs::path& folder, const std::vector<Source>& sources) {
  return Check(folder, sources).Run();
}

}  // namespace payload
