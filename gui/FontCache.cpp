#include "gui/FontCache.h"

#include <QGuiApplication>

std::map<ItemKey, std::unique_ptr<QFont>>& FontCache::fonts()
{
    // Kept past the end of main: fonts must not be destroyed after the application is gone.
    static auto* cache = new std::map<ItemKey, std::unique_ptr<QFont>>;
    return *cache;
}

const QFont* FontCache::get(const std::string& faceName, int pointSize)
{
    const ItemKey key(faceName, pointSize);
    auto& cache = fonts();
    if (const auto found = cache.find(key); found != cache.end())
        return found->second.get();
    if (QGuiApplication::instance() == nullptr || pointSize <= 0)
        return nullptr;
    auto font = std::make_unique<QFont>(QString::fromStdString(faceName), pointSize);
    const QFont* shared = font.get();
    cache.emplace(key, std::move(font));
    return shared;
}
