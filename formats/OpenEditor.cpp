#include "formats/OpenEditor.h"

#include "book/FileSignature.h"
#include "book/WorkbookFile.h"
#include "formats/ForwardingEditor.h"
#include "xls/writer/WorkbookEditor.h"
#include "xlsx/writer/WorkbookEditor.h"

namespace formats {

std::unique_ptr<book::Editor> openEditor(const QString& path) {
    if (book::detectContainer(book::readHead(path, book::kSignatureLength)) == book::Container::ZipPackage)
        return std::make_unique<ForwardingEditor<xlsx::WorkbookEditor>>(path);
    return std::make_unique<ForwardingEditor<xls::WorkbookEditor>>(path);
}

} // namespace formats
