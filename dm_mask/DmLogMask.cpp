#define LOG_TAG "dm_mask"

#include "DmLogMask.h"

#include <android-base/logging.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "DmSelectFrames.h"
#include "IdentifierSet.h"
#include "MaskFileReader.h"
#include "MaskLines.h"
#include "MaskProblems.h"
#include "TraceMaskParser.h"

namespace quelt_modem {
namespace dovrin {

// Fills a mask from the parse. The mask's first name table is the parse's check for names listed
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
        // The name's slot is on its way into the cache while the rest is done.
        const uint32_t hash = mask_->group_ids_.HashOf(name);
        mask_->group_ids_.Prefetch(hash);
        if (!used_) used_.emplace(kTraceIdentifierCount);
        // A refused line leaves nothing behind: its identifier is looked at first, and a name
        // already listed takes back its copy.
        if (used_->test(id)) {
            problems->add(line, mask_->group_ids_.Find(name, hash) != nullptr
                                        ? MaskProblemKind::kTraceGroupTwice
                                        : MaskProblemKind::kTraceIdentifierTwice);
            return;
        }
        // One look-up for the check and the insertion: the name is copied first.
        char* copy = static_cast<char*>(mask_->arena_->allocate(name.size(), 1));
        DmMaskCopyName(copy, name.data(), name.size());
        const std::string_view key(copy, name.size());
        if (!mask_->group_ids_.TryEmplace(key, hash, id)) {
            mask_->arena_->Release(copy, name.size());
            problems->add(line, MaskProblemKind::kTraceGroupTwice);
            return;
        }
        used_->set(id);
        if (problems_.count() != problems_before_ || !enabled) return;
        if (!selected_) selected_.emplace(kTraceIdentifierCount);
        selected_->set(id);
        ++on_;
    }

    // Fills the second table and builds the trace selection request, for a file without a
    // problem. The second table holds the names of the first, and takes them in one sweep: the
    // first table's look-ups during the parse are the check for names listed twice.
    void Finish() {
        mask_->group_enabled_.CopyNamesOf(mask_->group_ids_, [this](uint16_t id) {
            return selected_.has_value() && selected_->test(id);
        });
        std::vector<uint8_t>& request = mask_->trace_select_request_;
        WriteSelectRequest(DmLogMask::kTraceSelectRequestSize, kTraceSelectCommand, on_, 0, nullptr,
                           0, &request);
        if (selected_) {
            selected_->WriteBitmap(request.data() + kSelectBitmapOffset,
                                   DmLogMask::kTraceSelectRequestSize - kSelectBitmapOffset - 1);
        }
    }

  private:
    // Sizes the first table once, at the first group, for the lines that may be groups: growing
    // it group by group moved every name a dozen times; and a file without a single group
    // (lines of nonsense) makes no tables at all. The arena takes what both tables will hold in
    // one block, with room per group for a name of average length (longer ones take a further
    // block).
    void SizeTables() {
        mask_->arena_->Reserve(DmLogMask::GroupIds::BytesFor(groups_) +
                               DmLogMask::GroupEnabled::BytesFor(groups_) + groups_ * kNameBytes);
        mask_->group_ids_.Reserve(groups_);
        groups_ = 0;
    }
    static constexpr size_t kNameBytes = 24;

    DmLogMask* mask_;
    const MaskProblems& problems_;
    const size_t problems_before_;
    size_t groups_;                          // until the tables are sized
    std::optional<IdentifierSet> used_;      // identifiers of every group so far
    std::optional<IdentifierSet> selected_;  // identifiers of the groups that are on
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
                mask.get(), problems,
                CountLinesStartingWith<NameStartBytes>(text, kTraceIdentifierCount));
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
