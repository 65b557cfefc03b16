#include "platform/xml/XmlLibrary.h"

#include <mutex>

#include <libxml/parser.h>

namespace vyn::xml {

void ensureLibraryInitialised() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

}  // namespace vyn::xml
