#define LOG_TAG "dm_mask"

#include "DmLogMask.h"

#include <android-base/logging.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "DmSelectFrames.h"
#include "IdentifierSet.h"
#include "MaskFileReader.h"
#include "MaskLines.h"
#include "MaskProblems.h"
#include "TraceMaskParser.h"

namespace quelt_modem {
namespace dovrin {

// Fills a mask from the parse. The mask's name table is the parse's check for names listed
// twice; once the file has a problem only the checks go on and nothing more is built.
class DmLogMaskBuilder : public TraceMaskBuilder {
  public:
    // groups: how many groups the file may hold, for sizing the tables.
    DmLogMaskBuilder(DmLogMask* mask, const MaskProblems& problems, size_t groups)
        : mask_(mask), problems_(problems), problems_before_(problems.count()), groups_(groups) {}

    void SetTraceStart(bool immediate) override { mask_->trace_start_flag = immediate; }

    void AddGroup(std::string_view name, uint16_t id, bool enabled, size_t line,
                  MaskProblems* problems) override {
        if (groups_ != 0) SizeTables();
        if (!used_) used_.emplace(kTraceIdentifierCount);
        // A refused line leaves nothing behind: its identifier is looked at first, and a name
        // already listed takes back its copy.
        if (used_->test(id)) {
            problems->add(line, HasGroup(name) ? MaskProblemKind::kTraceGroupTwice
                                               : MaskProblemKind::kTraceIdentifierTwice);
            return;
        }
        // One look-up for the check and the insertion: the name is copied first.
        char* copy = static_cast<char*>(mask_->arena_->allocate(name.size(), 1));
        DmMaskCopyName(copy, name.data(), name.size());
        const std::string_view key(copy, name.size());
        if (!mask_->group_ids_.try_emplace(key, id).second) {
            mask_->arena_->Release(copy, name.size());
            problems->add(line, MaskProblemKind::kTraceGroupTwice);
            return;
        }
        used_->set(id);
        if (problems_.count() != problems_before_) return;
        mask_->group_enabled_.emplace(key, enabled);
        if (enabled) {
            if (!selected_) selected_.emplace(kTraceIdentifierCount);
            selected_->set(id);
            ++on_;
        }
    }

    // Builds the trace selection request.
    void Finish() {
        std::vector<uint8_t>& request = mask_->trace_select_request_;
        WriteSelectRequest(DmLogMask::kTraceSelectRequestSize, kTraceSelectCommand, on_, 0, nullptr,
                           0, &request);
        if (selected_) {
            selected_->WriteBitmap(request.data() + kSelectBitmapOffset,
                                   DmLogMask::kTraceSelectRequestSize - kSelectBitmapOffset - 1);
        }
    }

  private:
    // Whether a group of the name is in the table, found by walking its bucket: the table's own
    // find would share its search with the insertion of every group, which the compiler then
    // no longer inlines there (a tenth of the parse of 15 400 groups).
    bool HasGroup(std::string_view name) const {
        const DmLogMask::GroupIds& ids = mask_->group_ids_;
        const size_t bucket = ids.bucket(name);
        for (auto it = ids.begin(bucket); it != ids.end(bucket); ++it) {
            if (it->first == name) return true;
        }
        return false;
    }

    // Sizes the tables once, at the first group, for the lines that may be groups: growing them
    // group by group rehashed them a dozen times, which cost nearly half of their building; and
    // a file without a single group (lines of nonsense) makes no tables at all.
    void SizeTables() {
        // Two buckets a group: a look-up then mostly finds its bucket empty or holding one
        // node, and reads no other group's node (a tenth of the parse at 9 000 groups).
        mask_->group_ids_.max_load_factor(1.0f / kBucketsPerGroup);
        mask_->group_enabled_.max_load_factor(1.0f / kBucketsPerGroup);
        // The arena takes what the tables will hold in one block: per group a node in each
        // table, its buckets in each, and room for a name of average length.
        mask_->arena_->Reserve(groups_ * (2 * kTableNodeBytes +
                                          2 * kBucketsPerGroup * sizeof(void*) + kNameBytes));
        mask_->group_ids_.reserve(groups_);
        mask_->group_enabled_.reserve(groups_);
        groups_ = 0;
    }

    // What a table node costs (the entry, the link to the next node and the cached hash), the
    // buckets a group, and the room to reserve for a group's name: names are mostly shorter;
    // longer ones take a further block.
    static constexpr size_t kTableNodeBytes =
            sizeof(std::pair<const std::string_view, uint16_t>) + 2 * sizeof(void*);
    static constexpr size_t kBucketsPerGroup = 2;
    static constexpr size_t kNameBytes = 24;

    DmLogMask* mask_;
    const MaskProblems& problems_;
    const size_t problems_before_;
    size_t groups_;                          // until the tables are sized
    std::optional<IdentifierSet> used_;      // identifiers of every group so far
    std::optional<IdentifierSet> selected_;  // identifiers of the groups that are on
    uint16_t on_ = 0;
};

namespace {

// An object made in the arena, with the arena for its allocator, and never destroyed.
template <typename T>
T& MakeInArena(DmMaskArena* arena) {
    return *new (arena->allocate(sizeof(T), alignof(T))) T(typename T::allocator_type(arena));
}

}  // namespace

DmLogMask::DmLogMask()
    : arena_(std::make_unique<DmMaskArena>(1024)),
      group_ids_(MakeInArena<GroupIds>(arena_.get())),
      group_enabled_(MakeInArena<GroupEnabled>(arena_.get())) {}

// The service is not used: building a mask never talks to the modem. Taking the reference by
// value lets it go when the call returns, so the mask holds none.
std::unique_ptr<DmLogMask> DmLogMask::tryCreate(
        const char* path,
        android::sp<vendor::trellan::telephony::hardware::veskservice::V1_0::IVeskService>) {
    MaskProblems problems = MaskProblems::FirstOnly();
    FileText text;
    if (ReadMaskFile(path, &text, &problems)) {
        std::unique_ptr<DmLogMask> mask(new DmLogMask());
        DmLogMaskBuilder builder(
                mask.get(), problems,
                CountLinesStartingWith<NameStartBytes>(text, kTraceIdentifierCount));
        if (ParseTraceMaskText<ProblemMessages::kNone>(text, &builder, &problems)) {
            builder.Finish();
            return mask;
        }
    }
    LOG(ERROR) << DescribeUnusableFile("trace mask file", path != nullptr ? path : "(null)",
                                       problems);
    return nullptr;
}

std::vector<uint8_t> DmLogMask::getDmTraceSelectRequest() const {
    return trace_select_request_;
}

}  // namespace dovrin
}  // namespace quelt_modem
