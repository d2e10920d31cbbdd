/*
 * Copies a whole catalogue record by record, so that the copy can be edited without affecting the
 * original.
 */
#include "content/ContentCatalog.h"

namespace keelwright {

namespace {

template <class T>
std::vector<std::shared_ptr<T>> CopyList(const std::vector<std::shared_ptr<T>>& list) {
    std::vector<std::shared_ptr<T>> copy;
    copy.reserve(list.size());
    // Copying the pointer would share the record, so a new one is made; null entries stay null and
    // keep their positions.
    for (const auto& record : list) copy.push_back(record ? std::make_shared<T>(*record) : nullptr);
    return copy;
}

}  // namespace

ContentCatalog ContentCatalog::DeepCopy() const {
    ContentCatalog copy;
    copy.cards = CopyList(cards);
    copy.skins = CopyList(skins);
    copy.arenas = CopyList(arenas);
    copy.emotes = CopyList(emotes);
    copy.islands = CopyList(islands);
    copy.chests = CopyList(chests);
    copy.bundles = CopyList(bundles);
    return copy;
}

}  // namespace keelwright
