// The uninstaller's product description: its reader, which the uninstaller links.
#include "product/uninstall_description.h"

#include <iterator>

void ReadUninstallDescription(const char* text, UninstallKeys& keys, char* names) {
  const KeyField fields[] = {
      {ProductIdLine, keys.productId, sizeof keys.productId},
      {GroupLine, keys.group, sizeof keys.group},
      {ClassLine, keys.windowClass, sizeof keys.windowClass},
  };
  ReadKeyLines(text, fields, std::size(fields), names);
}
