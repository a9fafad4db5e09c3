#include "dataset/LibPq.h"

#include <dlfcn.h>
#include <optional>

namespace dataset {
namespace {

template <typename Function>
bool resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

std::optional<LibPq> load() {
    // RTLD_NOLOAD: only the copy already there (Qt's driver's); never a second one beside it.
    void* library = dlopen("libpq.so.5", RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
        return std::nullopt;
    LibPq pq{};
    const bool all = resolve(library, "PQexec", pq.exec) && resolve(library, "PQresultStatus", pq.resultStatus) &&
                     resolve(library, "PQresultErrorField", pq.resultErrorField) &&
                     resolve(library, "PQclear", pq.clear) && resolve(library, "PQerrorMessage", pq.errorMessage) &&
                     resolve(library, "PQntuples", pq.ntuples) && resolve(library, "PQgetvalue", pq.getvalue) &&
                     resolve(library, "PQputCopyData", pq.putCopyData) &&
                     resolve(library, "PQputCopyEnd", pq.putCopyEnd) && resolve(library, "PQgetResult", pq.getResult);
    // The handle stays open: the functions are used for as long as the process runs.
    return all ? std::optional<LibPq>(pq) : std::nullopt;
}

} // namespace

const LibPq* LibPq::loaded() {
    static const std::optional<LibPq> pq = load();
    return pq ? &*pq : nullptr;
}

} // namespace dataset
