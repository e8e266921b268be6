// The uninstaller's product description: its words, its writer and its reader.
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

std::string UninstallDescriptionText(const UninstallKeys& keys, const std::vector<std::string>& fileNames) {
  std::string text = std::string(ProductIdLine) + keys.productId + "\r\n" + GroupLine + keys.group + "\r\n" +
                     ClassLine + keys.windowClass + "\r\n";
  for (const std::string& name : fileNames) text += FileLine + name + "\r\n";
  return text;
}
