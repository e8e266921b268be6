// The uninstaller's run: its texts, its description, the question, the closing of running copies,
// the removal and its outcome.
#include "uninstall/uninstall.h"

#include <cstring>

#include "common/closer.h"
#include "common/install_transaction.h"
#include "common/product_lock.h"
#include "engine/extract.h"
#include "product/path_text.h"
#include "uninstall/removal.h"
#include "uninstall/texts.h"

namespace {

constexpr size_t MessageCapacity = 512;

// The program's own file and folder, the description appended to it and the folder's installation
// record. False when any but the record cannot be had, or the description names no usable group:
// then nothing may be removed.
bool ReadOwnDescription(UninstallState& state) {
  const DWORD length = GetModuleFileNameA(nullptr, state.programPath, sizeof state.programPath);
  // A path cut to the buffer would name some other file.
  if (length == 0 || length >= sizeof state.programPath - 1) return false;
  CopyBounded(state.folder, state.programPath, sizeof state.folder);
  CutToParent(state.folder);
  if (state.folder[0] == '\0') return false;
  if (ExtractArchive(state.programPath, ReadDescriptionEntry, &state.description) != ResultOk ||
      !state.description.found || !IsPlainName(state.description.group))
    return false;
  state.recordFound = ReadInstallationRecord(state.folder, state.description.group, state.recordNames);
  return true;
}

// A text that names the product, followed by details, in a box captioned with the product's name;
// the box's answer.
int ShowNamed(const UninstallState& state, int16_t id, const char* details, UINT style) {
  const char* product = state.description.group;
  char caption[MessageCapacity];
  NamedText(state.textTable, TextCaption, product, caption, sizeof caption);
  char message[MessageCapacity + sizeof Leftovers::lines + 8];
  NamedText(state.textTable, id, product, message, sizeof message);
  AppendBounded(message, details, sizeof message);
  return ShowMessage(nullptr, message, caption, style);
}

}  // namespace

int RunUninstall(UninstallState& state) {
  state.textTable = ChooseTextTable(kUninstallTextTables, state.languageCode);
  if (!ReadOwnDescription(state)) {
    char message[MessageCapacity];
    LookupText(state.textTable, TextDamaged, message, sizeof message);
    ShowMessage(nullptr, message, state.programPath, MB_ICONERROR);
    return ExitStayed;
  }

  if (!IsRecordedInstallation(state)) {
    ShowNamed(state, TextNotHere, "", MB_ICONERROR);
    return ExitStayed;
  }
  // A question nobody could be shown (0) keeps the product, and says so by the status.
  const int answer = ShowNamed(state, TextQuestion, "", MB_YESNO | MB_ICONQUESTION);
  if (answer != IDYES) return answer == 0 ? ExitStayed : ExitRemoved;

  const HANDLE lock = LockProduct(state.description.productId, state.description.group);
  RecoverInterruptedPass(state.folder);
  Leftovers leftovers{};
  if (!CloseRunningCopies(state.description.windowClass)) {
    char item[MessageCapacity];
    NamedText(state.textTable, TextStillRunning, state.description.group, item, sizeof item);
    NoteLeftover(leftovers, item);
  }
  RemoveProduct(state, leftovers);
  UnlockProduct(lock);
  if (leftovers.lines[0] == '\0' && !leftovers.cut) {
    ShowNamed(state, TextRemoved, "", MB_ICONINFORMATION);
    return ExitRemoved;
  }
  // An ellipsis (code page 1252) ends a list that did not fit.
  char details[sizeof leftovers.lines + 4];
  CopyBounded(details, leftovers.lines, sizeof details);
  if (leftovers.cut) AppendBounded(details, "\r\n\x85", sizeof details);
  ShowNamed(state, TextLeftovers, details, MB_ICONWARNING);
  return ExitStayed;
}
