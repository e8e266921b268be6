// The uninstaller's product description: its writer, which only the payload tool links, so that
// the uninstaller carries no string code of the standard library.
#include "product/uninstall_description.h"

std::string UninstallDescriptionText(const UninstallKeys& keys, const std::vector<std::string>& fileNames) {
  std::string text = std::string(ProductIdLine) + keys.productId + "\r\n" + GroupLine + keys.group + "\r\n" +
                     ClassLine + keys.windowClass + "\r\n";
  for (const std::string& name : fileNames) text += FileLine + name + "\r\n";
  return text;
}
