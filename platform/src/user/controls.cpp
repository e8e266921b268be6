// The controls' procedures: static, push button, check box, edit, drop-down list and the report
// list view, each answering the messages the program sends as the Windows control does.
#include <algorithm>
#include <cstring>

#include "format/codepage.h"
#include "user/ui.h"

namespace winlayer {

namespace {

// WM_GETTEXT and its relatives: copies at most capacity - 1 bytes and terminates them.
LRESULT CopyOut(const std::string& text, LPSTR buffer, WPARAM capacity) {
  // A null buffer or a zero capacity copies nothing and returns 0; capacity - 1 leaves room for
  // the terminator.
  if (buffer == nullptr || capacity == 0) return 0;
  // For text "Hello" and capacity 4, "Hel" is copied and 3 is returned.
  size_t length = std::min(text.size(), static_cast<size_t>(capacity - 1));
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return static_cast<LRESULT>(length);
}

std::string TextOf(LPARAM lParam) {
  const char* text = reinterpret_cast<const char*>(lParam);
  // A null lParam reads as empty text, so WM_SETTEXT with null clears the text.
  return text != nullptr ? text : "";
}

// Text messages every control answers alike; false when the message is not one of them.
bool CommonMessage(Window* window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (message) {
    case WM_SETTEXT: {
      std::string text = TextOf(lParam);
      // The comparison comes before the text is moved into the record, and the front end hears
      // only of a real change.
      bool changed = text != window->text;
      SetWindowRecordText(window, std::move(text));
      if (changed) CurrentFrontEnd().TextChanged(window);
      result = TRUE;
      return true;
    }
    case WM_GETTEXT:
      // wParam is the buffer's capacity in bytes and lParam the buffer; the length copied, without
      // terminator, is the result.
      result = CopyOut(window->text, reinterpret_cast<LPSTR>(lParam), wParam);
      return true;
    case WM_GETTEXTLENGTH:
      result = static_cast<LRESULT>(window->text.size());
      return true;
    case WM_SETFONT:
      // The font handle is only stored here, and WM_GETFONT hands it back.
      window->font = reinterpret_cast<HFONT>(wParam);
      result = 0;
      return true;
    case WM_GETFONT:
      result = reinterpret_cast<LRESULT>(window->font);
      return true;
    default:
      return false;
  }
}

LRESULT ButtonProc(Window* button, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case BM_GETCHECK:
      // Only check boxes keep a state; a push button always answers unchecked.
      return button->kind == Kind::CheckBox ? button->check : BST_UNCHECKED;
    case BM_SETCHECK:
      // Setting the state a box already has does nothing, so the front end is not told of a
      // non-change.
      if (button->kind == Kind::CheckBox && button->check != wParam) {
        button->check = static_cast<UINT>(wParam);
        CurrentFrontEnd().TextChanged(button);
      }
      return 0;
    case BM_CLICK:
      // Only an auto check box toggles on a click, and it does so through BM_SETCHECK so that the
      // front end hears of it: checked becomes unchecked and any other state becomes checked.
      if (button->kind == Kind::CheckBox && (button->style & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
        SendMessageA(button->handle, BM_SETCHECK, button->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
      }
      // Every click, whatever the button kind, notifies the parent with BN_CLICKED after any state
      // change.
      NotifyParent(button, BN_CLICKED);
      return 0;
    default:
      return 0;
  }
}

LRESULT ComboProc(Window* combo, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& entries = combo->entries;
  int count = static_cast<int>(entries.size());
  // The index goes through INT_PTR so that a -1 passed in wParam reads as -1.
  int index = static_cast<int>(static_cast<INT_PTR>(wParam));
  bool valid = index >= 0 && index < count;
  switch (message) {
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
      ComboEntry entry{TextOf(lParam), 0};
      int at = count;
      // CB_INSERTSTRING honours an index from 0 to count; -1 or a larger index appends.
      if (message == CB_INSERTSTRING && index >= 0 && index <= count) at = index;
      // CBS_SORT affects only CB_ADDSTRING: upper_bound places the entry after its equals, so
      // adding "B" to "a", "b" gives index 2.
      if (message == CB_ADDSTRING && (combo->style & CBS_SORT) != 0) {
        at = static_cast<int>(std::upper_bound(entries.begin(), entries.end(), entry,
                                               [](const ComboEntry& a, const ComboEntry& b) {
                                                 return format::CompareCp1252NoCase(a.text, b.text) < 0;
                                               }) -
                              entries.begin());
      }
      entries.insert(entries.begin() + at, std::move(entry));
      // The selection follows its entry when one is inserted at or before it; at is never
      // negative, so a selection of -1 stays -1.
      if (combo->selection >= at) ++combo->selection;
      CurrentFrontEnd().TextChanged(combo);
      return at;
    }
    case CB_DELETESTRING:
      if (!valid) return CB_ERR;
      entries.erase(entries.begin() + index);
      // Deleting the selected entry clears the selection, and a selection after the deleted entry
      // moves down one.
      if (combo->selection == index)
        combo->selection = -1;
      else if (combo->selection > index)
        --combo->selection;
      CurrentFrontEnd().TextChanged(combo);
      // The result is the number of entries left.
      return count - 1;
    case CB_RESETCONTENT:
      entries.clear();
      combo->selection = -1;
      CurrentFrontEnd().TextChanged(combo);
      return CB_OKAY;
    case CB_GETCOUNT:
      return count;
    case CB_SETCURSEL:
      // An index out of range, -1 included, clears the selection and answers CB_ERR.
      combo->selection = valid ? index : -1;
      CurrentFrontEnd().TextChanged(combo);
      return valid ? index : CB_ERR;
    case CB_GETCURSEL:
      return combo->selection;
    case CB_SETITEMDATA:
      if (!valid) return CB_ERR;
      entries[index].data = lParam;
      return TRUE;
    case CB_GETITEMDATA:
      return valid ? entries[index].data : CB_ERR;
    case CB_GETLBTEXT:
      // A null buffer gives CB_ERR; the result is the text length without the terminator.
      if (!valid || lParam == 0) return CB_ERR;
      std::strcpy(reinterpret_cast<char*>(lParam), entries[index].text.c_str());
      return static_cast<LRESULT>(entries[index].text.size());
    case CB_GETLBTEXTLEN:
      return valid ? static_cast<LRESULT>(entries[index].text.size()) : CB_ERR;
    case CB_FINDSTRINGEXACT:
      for (int i = 0; i < count; ++i) {
        // The search starts after wParam and wraps round: with 3 entries and wParam 1 it checks 2,
        // 0, then 1; -1 starts at 0.
        int at = (std::max(index, -1) + 1 + i) % count;
        if (format::CompareCp1252NoCase(entries[at].text, TextOf(lParam)) == 0) return at;
      }
      return CB_ERR;
    case WM_GETTEXT:
      // A drop-down list's text is its selected entry, empty when none is selected, not the window
      // record's text.
      return combo->selection >= 0 ? CopyOut(entries[combo->selection].text, reinterpret_cast<LPSTR>(lParam), wParam)
                                   : CopyOut("", reinterpret_cast<LPSTR>(lParam), wParam);
    case WM_GETTEXTLENGTH:
      return combo->selection >= 0 ? static_cast<LRESULT>(entries[combo->selection].text.size()) : 0;
    case WM_SETTEXT:
      return CB_ERR;  // a drop-down list shows only its entries
    default:
      return 0;
  }
}

// ---- list view ----

UINT StateImageOf(const ListItem& item) { return STATEIMAGEMASKTOINDEX(item.state); }

// The index a new item takes: the one asked for, or with LVS_SORTASCENDING behind every item
// whose text sorts before it or equal to it, so that equal texts keep their insertion order.
int InsertionIndex(const Window* list, const std::string& text, int wanted) {
  int count = static_cast<int>(list->items.size());
  if ((list->style & LVS_SORTASCENDING) != 0) {
    return static_cast<int>(std::upper_bound(list->items.begin(), list->items.end(), text,
                                             [](const std::string& t, const ListItem& item) {
                                               return format::CompareCp1252NoCase(t, item.text) < 0;
                                             }) -
                            list->items.begin());
  }
  // Without sorting the wanted index is clamped, so -1 inserts at the front and 9 with 3 items
  // appends at 3.
  return std::clamp(wanted, 0, count);
}

void SetItemFields(Window* list, ListItem& item, const LVITEMA& fields) {
  // Only the fields whose LVIF bit is set change; a null text becomes empty.
  if ((fields.mask & LVIF_TEXT) != 0) item.text = fields.pszText != nullptr ? fields.pszText : "";
  if ((fields.mask & LVIF_PARAM) != 0) item.data = fields.lParam;
  if ((fields.mask & LVIF_STATE) != 0)
    item.state = (item.state & ~fields.stateMask) | (fields.state & fields.stateMask);
  // While check boxes are on, an item without a state image gets image 1, so that each item shows
  // a box.
  if ((list->listExStyle & LVS_EX_CHECKBOXES) != 0 && StateImageOf(item) == 0) {
    item.state |= INDEXTOSTATEIMAGEMASK(1);
  }
}

LRESULT ListViewProc(Window* list, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& items = list->items;
  int count = static_cast<int>(items.size());
  int index = static_cast<int>(static_cast<INT_PTR>(wParam));
  switch (message) {
    case LVM_GETITEMCOUNT:
      return count;
    case LVM_INSERTITEMA: {
      const LVITEMA* fields = reinterpret_cast<const LVITEMA*>(lParam);
      // Subitems are not kept, so an insert aimed at one fails with -1.
      if (fields == nullptr || fields->iSubItem != 0) return -1;
      ListItem item;
      SetItemFields(list, item, *fields);
      // The index is chosen after the fields are set, so sorting sees the new text.
      int at = InsertionIndex(list, item.text, fields->iItem);
      items.insert(items.begin() + at, std::move(item));
      CurrentFrontEnd().TextChanged(list);
      return at;
    }
    case LVM_SETITEMA: {
      const LVITEMA* fields = reinterpret_cast<const LVITEMA*>(lParam);
      if (fields == nullptr || fields->iItem < 0 || fields->iItem >= count || fields->iSubItem != 0) return FALSE;
      SetItemFields(list, items[fields->iItem], *fields);
      CurrentFrontEnd().TextChanged(list);
      return TRUE;
    }
    case LVM_GETITEMA: {
      LVITEMA* fields = reinterpret_cast<LVITEMA*>(lParam);
      if (fields == nullptr || fields->iItem < 0 || fields->iItem >= count || fields->iSubItem != 0) return FALSE;
      const ListItem& item = items[fields->iItem];
      // Text is copied only into a given buffer of positive capacity and is cut as CopyOut cuts
      // it.
      if ((fields->mask & LVIF_TEXT) != 0 && fields->pszText != nullptr && fields->cchTextMax > 0) {
        CopyOut(item.text, fields->pszText, static_cast<WPARAM>(fields->cchTextMax));
      }
      if ((fields->mask & LVIF_PARAM) != 0) fields->lParam = item.data;
      // Only the state bits the caller asks for in stateMask are returned.
      if ((fields->mask & LVIF_STATE) != 0) fields->state = item.state & fields->stateMask;
      return TRUE;
    }
    case LVM_GETITEMTEXTA: {
      LVITEMA* fields = reinterpret_cast<LVITEMA*>(lParam);
      // This message takes the item from wParam rather than iItem, and answers the copied length,
      // or 0 on error.
      if (fields == nullptr || index < 0 || index >= count || fields->iSubItem != 0) return 0;
      // A negative cchTextMax counts as 0, so nothing is copied.
      return CopyOut(items[index].text, fields->pszText, static_cast<WPARAM>(std::max(fields->cchTextMax, 0)));
    }
    case LVM_SETITEMSTATE: {
      const LVITEMA* fields = reinterpret_cast<const LVITEMA*>(lParam);
      // An index of -1 stands for every item; any other value must name an existing item.
      if (fields == nullptr || index < -1 || index >= count) return FALSE;
      for (int i = index < 0 ? 0 : index; i < (index < 0 ? count : index + 1); ++i) {
        items[i].state = (items[i].state & ~fields->stateMask) | (fields->state & fields->stateMask);
      }
      CurrentFrontEnd().TextChanged(list);
      return TRUE;
    }
    case LVM_GETITEMSTATE:
      // lParam is the mask of the state bits wanted; an index out of range answers 0.
      return index >= 0 && index < count ? static_cast<LRESULT>(items[index].state & static_cast<UINT>(lParam)) : 0;
    case LVM_FINDITEMA: {
      const LVFINDINFOA* find = reinterpret_cast<const LVFINDINFOA*>(lParam);
      if (find == nullptr) return -1;
      // The search starts after wParam, or at 0 for -1. When both flags are set both must match, a
      // null string never matches, and with neither flag the first item searched matches.
      for (int i = std::max(index + 1, 0); i < count; ++i) {
        if ((find->flags & LVFI_PARAM) != 0 && items[i].data != find->lParam) continue;
        if ((find->flags & LVFI_STRING) != 0 &&
            (find->psz == nullptr || format::CompareCp1252NoCase(items[i].text, find->psz) != 0))
          continue;
        return i;
      }
      return -1;
    }
    case LVM_DELETEITEM:
      if (index < 0 || index >= count) return FALSE;
      items.erase(items.begin() + index);
      CurrentFrontEnd().TextChanged(list);
      return TRUE;
    case LVM_DELETEALLITEMS:
      items.clear();
      CurrentFrontEnd().TextChanged(list);
      return TRUE;
    case LVM_INSERTCOLUMNA: {
      const LVCOLUMNA* fields = reinterpret_cast<const LVCOLUMNA*>(lParam);
      // wParam is the column position; one past the end or beyond appends.
      if (fields == nullptr || index < 0) return -1;
      ListColumn column;
      if ((fields->mask & LVCF_TEXT) != 0 && fields->pszText != nullptr) column.text = fields->pszText;
      if ((fields->mask & LVCF_WIDTH) != 0) column.width = fields->cx;
      // Only the justification bits of fmt are kept.
      if ((fields->mask & LVCF_FMT) != 0) column.format = fields->fmt & LVCFMT_JUSTIFYMASK;
      int at = std::min(index, static_cast<int>(list->columns.size()));
      list->columns.insert(list->columns.begin() + at, std::move(column));
      return at;
    }
    case LVM_SETCOLUMNA: {
      const LVCOLUMNA* fields = reinterpret_cast<const LVCOLUMNA*>(lParam);
      if (fields == nullptr || index < 0 || index >= static_cast<int>(list->columns.size())) return FALSE;
      ListColumn& column = list->columns[index];
      // A null text sets the column's text to empty.
      if ((fields->mask & LVCF_TEXT) != 0) column.text = fields->pszText != nullptr ? fields->pszText : "";
      if ((fields->mask & LVCF_WIDTH) != 0) column.width = fields->cx;
      if ((fields->mask & LVCF_FMT) != 0) column.format = fields->fmt & LVCFMT_JUSTIFYMASK;
      CurrentFrontEnd().TextChanged(list);
      return TRUE;
    }
    case LVM_GETCOLUMNA: {
      LVCOLUMNA* fields = reinterpret_cast<LVCOLUMNA*>(lParam);
      if (fields == nullptr || index < 0 || index >= static_cast<int>(list->columns.size())) return FALSE;
      const ListColumn& column = list->columns[index];
      if ((fields->mask & LVCF_TEXT) != 0)
        CopyOut(column.text, fields->pszText, static_cast<WPARAM>(std::max(fields->cchTextMax, 0)));
      if ((fields->mask & LVCF_WIDTH) != 0) fields->cx = column.width;
      if ((fields->mask & LVCF_FMT) != 0) fields->fmt = column.format;
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH:
      // An unknown column answers width 0.
      return index >= 0 && index < static_cast<int>(list->columns.size()) ? list->columns[index].width : 0;
    case LVM_SETCOLUMNWIDTH:
      if (index < 0 || index >= static_cast<int>(list->columns.size())) return FALSE;
      list->columns[index].width = static_cast<int>(lParam);
      return TRUE;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      DWORD previous = list->listExStyle;
      // A zero wParam lets every bit change; otherwise only the masked bits do, so mask
      // LVS_EX_CHECKBOXES with lParam 0 clears just that style.
      DWORD mask = wParam == 0 ? 0xFFFFFFFFu : static_cast<DWORD>(wParam);
      list->listExStyle = (previous & ~mask) | (static_cast<DWORD>(lParam) & mask);
      // Turning check boxes on gives state image 1 to each item that has none; turning them off
      // leaves the images as they are.
      if ((list->listExStyle & LVS_EX_CHECKBOXES) != 0) {
        for (ListItem& item : items) {
          if (StateImageOf(item) == 0) item.state |= INDEXTOSTATEIMAGEMASK(1);
        }
      }
      CurrentFrontEnd().TextChanged(list);
      // The result is the style as it was before the change.
      return previous;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return list->listExStyle;
    default:
      return 0;
  }
}

}  // namespace

LRESULT ControlProc(Window* window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  switch (window->kind) {
    case Kind::Combo:
      // Font messages go on to CommonMessage; every other message is left to ComboProc alone,
      // which is why WM_SETTEXT answers CB_ERR there.
      if (message == WM_SETFONT || message == WM_GETFONT) break;
      return ComboProc(window, message, wParam, lParam);
    case Kind::ListView:
      // Only messages in the list view range reach ListViewProc; text and font messages fall
      // through to CommonMessage.
      if (message >= LVM_FIRST && message < LVM_FIRST + 0x100) return ListViewProc(window, message, wParam, lParam);
      break;
    case Kind::Button:
    case Kind::CheckBox:
      // BM_GETCHECK through BM_CLICK are matched by their numeric range; anything else falls
      // through to the text and font handling.
      if (message >= BM_GETCHECK && message <= BM_CLICK) return ButtonProc(window, message, wParam, lParam);
      break;
    case Kind::Static:
      if (message == STM_GETICON) return reinterpret_cast<LRESULT>(window->icon);
      if (message == STM_SETICON) {
        HICON previous = window->icon;
        window->icon = reinterpret_cast<HICON>(wParam);
        // The front end is told of the new icon, and the previous icon's handle is the result.
        CurrentFrontEnd().TextChanged(window);
        return reinterpret_cast<LRESULT>(previous);
      }
      break;
    default:
      break;
  }
  // A message that CommonMessage does not know leaves the result at 0.
  CommonMessage(window, message, wParam, lParam, result);
  return result;
}

LRESULT DefaultDialogProc(Window* dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // Text and font messages are answered first, the same way as for controls.
  if (CommonMessage(dialog, message, wParam, lParam, result)) return result;
  // The close box's command: WM_CLOSE, which a dialog without its own handling turns into Cancel.
  if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
    // The four low bits of wParam are masked off before it is compared with SC_CLOSE.
    SendMessageA(dialog->handle, WM_CLOSE, 0, 0);
  } else if (message == WM_CLOSE && !dialog->ended) {
    // Cancel goes back through the dialog's handle, so its own procedure decides whether to end
    // it.
    SendMessageA(dialog->handle, WM_COMMAND, IDCANCEL, 0);
  }
  return 0;
}

}  // namespace winlayer

// The common controls need no start-up: the layer has them from the beginning.
WINLAYER_API void WINAPI InitCommonControls(void) {}
