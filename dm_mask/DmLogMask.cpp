#define LOG_TAG "dm_mask"

#include "DmLogMask.h"

#include <android-base/logging.h>

#include <algorithm>
#include <cstring>

#include "DmSelectFrames.h"
#include "MaskFileReader.h"
#include "MaskLines.h"
#include "MaskProblems.h"
#include "TraceMaskParser.h"

namespace quelt_modem {
namespace dovrin {
namespace {

// The trace identifiers as a bitmap of 64-bit words, bit i for identifier i, in the builder
// itself: one look a test, with nothing allocated.
class TraceIdentifierBits {
  public:
    bool test(uint16_t id) const { return (words_[id / 64] >> (id % 64)) & 1u; }
    void set(uint16_t id) { words_[id / 64] |= uint64_t{1} << (id % 64); }
    // The bitmap of a selection request: bit i % 8 of byte i / 8, over bytes bytes.
    void WriteBitmap(uint8_t* out, size_t bytes) const {
        bytes = std::min(bytes, sizeof(words_));
        for (size_t i = 0; i < bytes; ++i) {
            out[i] = static_cast<uint8_t>(words_[i / 8] >> (8 * (i % 8)));
        }
    }

  private:
    uint64_t words_[(kTraceIdentifierCount + 63) / 64] = {};
};

}  // namespace

// Fills a mask from the parse. The mask's first name table is the parse's check for names listed
// twice.
class DmLogMaskBuilder : public TraceMaskBuilder {
  public:
    // groups: how many groups the file may hold, for sizing the tables.
    DmLogMaskBuilder(DmLogMask* mask, size_t groups) : mask_(mask), groups_(groups) {}

    void SetTraceStart(bool immediate) override { mask_->trace_start_flag = immediate; }

    void AddGroup(std::string_view name, uint16_t id, bool enabled, size_t line,
                  MaskProblems* problems) override {
        if (groups_ != 0) SizeTables();
        Add(name, mask_->group_ids_.HashOf(name), id, enabled, line, problems);
    }

    // The names are hashed first and their slots asked of the memory together, so that each
    // insertion finds its slot in the cache instead of waiting for it in turn: a full table's
    // slots are more than the first-level cache holds.
    void AddGroups(const TraceGroupLine* groups, size_t count, MaskProblems* problems) override {
        if (groups_ != 0) SizeTables();
        uint32_t hashes[kMaxBatch];
        for (size_t i = 0; i < count; ++i) {
            hashes[i] = mask_->group_ids_.HashOf(groups[i].name);
            mask_->group_ids_.Prefetch(hashes[i]);
        }
        for (size_t i = 0; i < count && !problems->full(); ++i) {
            const TraceGroupLine& group = groups[i];
            Add(group.name, hashes[i], group.id, group.enabled, group.line, problems);
        }
    }

    // Fills the second table and builds the trace selection request, for a file without a
    // problem. The second table holds the names of the first, sharing its slots and keys, and
    // writes only whether each group is on: the first table's look-ups during the parse are the
    // check for names listed twice.
    void Finish() {
        mask_->group_enabled_.CopyNamesOf(mask_->group_ids_,
                                          [this](uint16_t id) { return selected_.test(id); });
        std::vector<uint8_t>& request = mask_->trace_select_request_;
        WriteSelectRequest(DmLogMask::kTraceSelectRequestSize, kTraceSelectCommand, on_, 0, nullptr,
                           0, &request);
        selected_.WriteBitmap(request.data() + kSelectBitmapOffset,
                              DmLogMask::kTraceSelectRequestSize - kSelectBitmapOffset - 1);
    }

  private:
    // A group is taken whether the file has had a problem or not: the mask of a file with a
    // problem is dropped, and a check of which it is would cost every group of a good file.
    inline __attribute__((always_inline)) void Add(std::string_view name, uint32_t hash,
                                                   uint16_t id, bool enabled, size_t line,
                                                   MaskProblems* problems) {
        // A refused line leaves nothing behind: its identifier is looked at first, and a name
        // already listed is not copied.
        if (used_.test(id) || !mask_->group_ids_.TryEmplaceCopyOf(name, hash, id)) {
            Refuse(name, hash, id, line, problems);
            return;
        }
        used_.set(id);
        if (!enabled) return;
        selected_.set(id);
        ++on_;
    }
    // The problem of a group whose identifier or name an earlier group has: the name, if both.
    __attribute__((noinline)) void Refuse(std::string_view name, uint32_t hash, uint16_t id,
                                          size_t line, MaskProblems* problems) const {
        problems->add(line, used_.test(id) && mask_->group_ids_.Find(name, hash) == nullptr
                                    ? MaskProblemKind::kTraceIdentifierTwice
                                    : MaskProblemKind::kTraceGroupTwice);
    }

    // Sizes the first table once, at the first group, for the lines that may be groups: growing
    // it group by group moved every name a dozen times; and a file without a single group
    // (lines of nonsense) makes no tables at all. The arena takes what both tables will hold in
    // one block, with room per group for a name of average length (longer ones take a further
    // block).
    void SizeTables() {
        mask_->arena_->Reserve(DmLogMask::GroupIds::BytesFor(groups_) +
                               DmLogMask::GroupEnabled::BytesForValuesOf(groups_) +
                               groups_ * kNameBytes);
        mask_->group_ids_.Reserve(groups_);
        groups_ = 0;
    }
    static constexpr size_t kNameBytes = 24;

    DmLogMask* mask_;
    size_t groups_;                 // until the tables are sized
    TraceIdentifierBits used_;      // identifiers of every group so far
    TraceIdentifierBits selected_;  // identifiers of the groups that are on
    uint16_t on_ = 0;
};

DmLogMask::DmLogMask()
    : arena_(std::make_unique<DmMaskArena>(1024)),
      group_ids_(arena_.get()),
      group_enabled_(arena_.get()) {}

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
                mask.get(), CountLinesStartingWith<NameStartBytes>(text, kTraceIdentifierCount));
        if (ParseTraceMaskText<ProblemMessages::kNone>(text, &builder, &problems)) {
            builder.Finish();
            return mask;
        }
        mask->arena_->FreeAllWhenGone();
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
