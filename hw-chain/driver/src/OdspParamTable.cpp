// Parameter code <-> DSP id. Both maps are built together inside one function-local static, so
// the first lookup fills them exactly once, whichever thread comes first, and no lookup can see
// them half-filled.
#include "vexal/OdspParamTable.h"

#include <utils/KeyedVector.h>
#include <vxl-context/IEffectVxl.h>

namespace vexal {
namespace {

// One table row: a parameter code and its DSP id.
struct Row {
    int32_t code;
    OdspParameterId id;
};

// In the order the rows are added. -1: the code is known but the DSP has no parameter for it.
constexpr Row kRows[] = {
    {paramCode("preg"), 0x10728}, {paramCode("pstg"), 0x10729}, {paramCode("xvle"), 0x1073C},
    {paramCode("xvli"), 0x1073E}, {paramCode("xvlo"), 0x1073F}, {paramCode("xvla"), 0x1073D},
    {paramCode("vmb"), 0x10757},  {paramCode("xvme"), 0x10740}, {paramCode("xvmc"), 0x10741},
    {paramCode("ieon"), 0x10743}, {paramCode("iea"), 0x1076A},  {paramCode("deon"), 0x10738},
    {paramCode("dea"), 0x10739},  {paramCode("ded"), 0x1073A},  {paramCode("ngon"), 0x10736},
    {paramCode("geon"), 0x10748}, {paramCode("aoon"), 0x10759}, {paramCode("arod"), 0x10764},
    {paramCode("artp"), 0x10765}, {paramCode("plb"), 0x10768},  {paramCode("ver"), -1},
    {paramCode("vol"), 0x1072A},  {paramCode("iebs"), 0x108EA}, {paramCode("aron"), 0x108F4},
    {paramCode("arde"), 0x108F7}, {paramCode("arsa"), 0x108F6}, {paramCode("arbs"), 0x108F5},
    {paramCode("dom"), 0x108DE},  {paramCode("dsb"), 0x108E4},  {paramCode("gebs"), 0x108EB},
    {paramCode("beon"), 0x108EE}, {paramCode("beb"), 0x108EF},  {paramCode("becf"), 0x108F0},
    {paramCode("bew"), 0x108F1},  {paramCode("vbon"), 0x10727}, {paramCode("vbm"), 0x108F8},
    {paramCode("vbsf"), 0x108F9}, {paramCode("vbog"), 0x108FA}, {paramCode("vbsg"), 0x108FB},
    {paramCode("vbhg"), 0x108FC}, {paramCode("vbmf"), 0x108FD}, {paramCode("aobs"), 0x108EC},
    {paramCode("msce"), 0x108E8}, {paramCode("miee"), 0x108E5}, {paramCode("mdle"), 0x108E6},
    {paramCode("mdee"), 0x108E7}, {paramCode("mave"), 0x108E9}, {paramCode("dfsa"), 0x108E1},
    {paramCode("dsa"), 0x108E2},  {paramCode("dhsa"), 0x108E3}, {paramCode("drsa"), 0x1075D},
    {paramCode("drha"), 0x1075E}, {paramCode("svsb"), 0x1075C}, {paramCode("dhfm"), 0x108ED},
    {paramCode("bexe"), 0x108F2}, {paramCode("bexf"), 0x108F3}, {paramCode("ceon"), 0x108DF},
    {paramCode("ceqt"), 0x108E0}, {paramCode("ards"), 0x10763}, {paramCode("xvlc"), 0x1073B},
    {paramCode("mvbe"), 0x10751}, {paramCode("rsse"), 0x1074E}, {paramCode("rssa"), 0x1074F},
    {paramCode("dplp"), 0x10750}, {paramCode("hpon"), 0x10752}, {paramCode("hptw"), 0x10753},
    {paramCode("hpat"), 0x10754}, {paramCode("hpaa"), 0x10755}, {paramCode("hpar"), 0x10756},
    {paramCode("bmde"), 0x1075A}, {paramCode("bmdt"), 0x1075B}, {paramCode("rvse"), 0x10745},
    {paramCode("rvsa"), 0x10746}, {paramCode("vssd"), 0x10744}, {paramCode("vbbg"), 0x10732},
    {paramCode("vbct"), 0x10735}, {paramCode("vbhm"), 0x10731}, {paramCode("vbhb"), 0x10733},
    {paramCode("vbmx"), 0x10734}, {paramCode("vbrg"), 0x10730}, {paramCode("svm"), 0x10747},
    {paramCode("svrc"), 0x10749}, {paramCode("avsb"), 0x1074A}, {paramCode("hvm"), 0x10737},
    {paramCode("hvrc"), 0x10742}, {paramCode("hlra"), 0x1074B}, {paramCode("sdfa"), 0x1074C},
    {paramCode("vnbs"), -1},
};
// The row count is pinned, so adding or removing a row means updating this number.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == 88);

// Both maps default to -1. An unknown key therefore reads like a row whose DSP id is -1.
struct Maps {
    android::DefaultKeyedVector<int32_t, OdspParameterId> byCode{-1};
    android::DefaultKeyedVector<OdspParameterId, int32_t> byId{-1};

    Maps() {
        // Reserving the row count up front means the build loop never regrows byCode.
        byCode.setCapacity(sizeof(kRows) / sizeof(kRows[0]));
        for (const Row& row : kRows) byCode.add(row.code, row.id);
        // The loop walks byCode in its sorted key order and skips -1 ids. The two rows without a
        // DSP parameter therefore get no reverse entry, and byId never holds -1 as a key.
        for (size_t i = 0; i < byCode.size(); ++i) {
            if (byCode.valueAt(i) != -1) byId.add(byCode.valueAt(i), byCode.keyAt(i));
        }
    }
};

const Maps& maps() {
    static const Maps sMaps;  // the language runs this once, and other callers wait for it
    return sMaps;
}

}  // namespace

// Builds both maps ahead of any lookup, so the first lookup need not construct them.
void init() {
    maps();
}

// Unknown codes and codes without a DSP parameter both return -1, so a caller cannot tell them
// apart.
OdspParameterId odspParamIdForParam(int code) {
    return maps().byCode.valueFor(code);
}

// Unknown ids return -1.
int paramIdForOdspId(OdspParameterId id) {
    return maps().byId.valueFor(id);
}

}  // namespace vexal
