// Any bytes as a parameter-value list: the parser must accept exactly the lists whose lengths
// add up, never read outside the bytes, and the caches must keep what it yields.
#include <korparamstorage/EffectParamParser.h>
#include <korparamstorage/KorParamCache.h>

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    // An exact-size copy, so reading one byte past the end is caught.
    std::vector<uint8_t> bytes(data, data + size);
    vexal::EffectParamParser parser(bytes.data(), static_cast<int>(bytes.size()));
    if (!parser.validate()) {
        parser.begin();
        if (parser.next()) abort();  // a refused list yields nothing
        return 0;
    }
    vexal::KorParamCaches caches;
    size_t consumed = vexal::EffectParamParser::kHeaderBytes;
    int entries = 0;
    parser.begin();
    while (parser.next()) {
        ++entries;
        consumed += vexal::EffectParamParser::kEntryHeaderBytes +
                    static_cast<size_t>(parser.count()) * sizeof(int32_t);
        ssize_t index = caches.indexOfKey(parser.device());
        if (index < 0)
            index = caches.add(parser.device(), std::make_shared<vexal::KorParamCache>());
        auto& cache = caches.editValueAt(static_cast<size_t>(index));
        if (cache->set(parser.code(), parser.values(), parser.count()) != 0) abort();
        std::vector<int> out(static_cast<size_t>(parser.count()));
        int count = parser.count();
        if (cache->get(parser.code(), out.data(), &count) != 0 || count != parser.count() ||
            std::memcmp(out.data(), parser.values(), out.size() * sizeof(int)) != 0) {
            abort();
        }
    }
    if (entries != parser.entryCount() || consumed != size) abort();
    return 0;
}
