#define LOG_TAG "dm_mask"

#include "DmMetricMask.h"

#include <android-base/logging.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "DmSelectFrames.h"
#include "IdentifierSet.h"
#include "MaskFileReader.h"
#include "MaskLines.h"
#include "MaskProblems.h"
#include "MetricMaskParser.h"

namespace quelt_modem {
namespace dovrin {

static_assert(DmMetricMask::kMetricBitmapSize ==
              DmMetricMask::kMetricSelectRequestSize - kSelectBitmapOffset - 1);
static_assert(DmMetricMask::kExMetricBitmapSize ==
              DmMetricMask::kExMetricSelectRequestSize - kSelectBitmapOffset - 1);

// Fills a mask from the parse. The mask's name table is the parse's check for names listed
// twice; once the file has a problem only the checks go on and nothing more is built.
class DmMetricMaskBuilder : public MetricMaskBuilder {
  public:
    DmMetricMaskBuilder(DmMetricMask* mask, const MaskProblems& problems)
        : mask_(mask), problems_(problems), problems_before_(problems.count()) {}

    // The name is looked up here and inserted with the group's metrics once its line is known
    // to be a group (AddGroup comes next, or nothing): a refused line leaves nothing behind.
    bool CheckGroup(std::string_view name, uint16_t id, size_t line,
                    MaskProblems* problems) override {
        hash_ = mask_->group_metrics_.HashOf(name);
        if (mask_->group_metrics_.Find(name, hash_) != nullptr) {
            problems->add(line, MaskProblemKind::kMetricGroupTwice);
            return false;
        }
        if (group_ids_.test(id)) {
            problems->add(line, MaskProblemKind::kGroupIdentifierTwice);
            return false;
        }
        if (groups_ == kMaxMetricGroups) {
            problems->add(line, MaskProblemKind::kTooManyGroups);
            return false;
        }
        return true;
    }

    void AddGroup(std::string_view name, uint16_t id, const IdentifierSet& metrics,
                  size_t) override {
        ++groups_;
        group_ids_.set(id);
        DmMaskArena& arena = *mask_->arena_;
        char* copy = static_cast<char*>(arena.allocate(name.size(), 1));
        DmMaskCopyName(copy, name.data(), name.size());
        const std::string_view key(copy, name.size());
        // Once the file has a problem the table serves the checks only: no metrics.
        if (problems_.count() != problems_before_) {
            mask_->group_metrics_.EmplaceNew(key, hash_, {nullptr, 0});
            return;
        }
        DmMetricMask::Metrics kept;
        if (const uint16_t* ids = metrics.Listed()) {
            // A few metrics: their numbers, two bytes each, little-endian.
            kept.size = static_cast<uint16_t>(2 * metrics.count());
            uint8_t* out = static_cast<uint8_t*>(arena.allocate(kept.size, 1));
            for (uint32_t i = 0; i < metrics.count(); ++i) {
                out[2 * i] = static_cast<uint8_t>(ids[i]);
                out[2 * i + 1] = static_cast<uint8_t>(ids[i] >> 8);
            }
            kept.data = out;
        } else {
            kept.size = DmMetricMask::kMetricBitmapSize;
            uint8_t* out = static_cast<uint8_t*>(arena.allocate(kept.size, 1));
            metrics.WriteBitmap(out, kept.size);
            kept.data = out;
        }
        mask_->group_metrics_.EmplaceNew(key, hash_, kept);
        mask_->group_order_.push_back({key, id, static_cast<uint16_t>(metrics.count()), kept});
    }

    void SetExtended(const IdentifierSet* extended, const IdentifierSet* internal) override {
        if (problems_.count() != problems_before_) return;
        if (extended != nullptr) {
            mask_->ex_metrics_.resize(DmMetricMask::kExMetricBitmapSize);
            extended->WriteBitmap(mask_->ex_metrics_.data(), mask_->ex_metrics_.size());
            mask_->ex_metric_count_ = static_cast<uint16_t>(extended->count());
        }
        if (internal != nullptr) {
            mask_->ex_internal_metrics_.resize(DmMetricMask::kExMetricBitmapSize);
            internal->WriteBitmap(mask_->ex_internal_metrics_.data(),
                                  mask_->ex_internal_metrics_.size());
            mask_->ex_internal_metric_count_ = static_cast<uint16_t>(internal->count());
        }
    }

  private:
    DmMetricMask* mask_;
    const MaskProblems& problems_;
    const size_t problems_before_;
    size_t groups_ = 0;  // every well-formed group, for the limit
    uint32_t hash_ = 0;  // of the name CheckGroup let in
    // The group identifiers so far, for the parse only.
    IdentifierSet group_ids_{kMaxMetricGroupIdentifier + 1};
};

namespace {

// The room to reserve for a group's name: names are mostly shorter; longer ones take a further
// block.
constexpr size_t kNameBytes = 24;

// An object made in the arena, with the arena for its allocator, and never destroyed.
template <typename T>
T& MakeInArena(DmMaskArena* arena) {
    return *new (arena->allocate(sizeof(T), alignof(T))) T(typename T::allocator_type(arena));
}

}  // namespace

DmMetricMask::DmMetricMask()
    : arena_(std::make_unique<DmMaskArena>(1024)),
      group_metrics_(arena_.get()),
      group_order_(MakeInArena<GroupOrder>(arena_.get())) {}

std::unique_ptr<DmMetricMask> DmMetricMask::tryCreate(const char* path) {
    MaskProblems problems = MaskProblems::FirstOnly();
    FileText text;
    if (ReadMaskFile(path, &text, &problems)) {
        std::unique_ptr<DmMetricMask> mask(new DmMetricMask());
        // The table and the order sized once for the lines that may be groups.
        const size_t groups = CountLinesStartingWith<ByteIs<'g'>>(text, kMaxMetricGroups);
        // The arena takes what the groups will hold in one block: per group its bitmap, its
        // place in the order and room for a name of average length, and the table's arrays.
        mask->arena_->Reserve(groups * (kMetricBitmapSize + sizeof(GroupRequest) + kNameBytes) +
                              GroupMetrics::BytesFor(groups));
        mask->group_metrics_.Reserve(groups);
        mask->group_order_.reserve(groups);
        DmMetricMaskBuilder builder(mask.get(), problems);
        if (ParseMetricMaskText<ProblemMessages::kNone>(text, &builder, &problems)) return mask;
        mask->arena_->FreeAllWhenGone();
    }
    LOG(ERROR) << DescribeUnusableFile("metric file", path != nullptr ? path : "(null)", problems);
    return nullptr;
}

size_t DmMetricMask::getDmMetricSelectRequestCount() const {
    return group_order_.size();
}

bool DmMetricMask::getDmMetricSelectRequest(size_t index, std::vector<uint8_t>* request) const {
    if (index >= group_order_.size()) {
        request->clear();
        return false;
    }
    const GroupRequest& group = group_order_[index];
    const Metrics& metrics = group.metrics;
    if (metrics.size == kMetricBitmapSize) {
        WriteSelectRequest(kMetricSelectRequestSize, kMetricSelectCommand, group.id, group.selected,
                           metrics.data, metrics.size, request);
        return true;
    }
    WriteSelectRequest(kMetricSelectRequestSize, kMetricSelectCommand, group.id, group.selected,
                       nullptr, 0, request);
    uint8_t* bitmap = request->data() + kSelectBitmapOffset;
    for (size_t i = 0; i + 1 < metrics.size; i += 2) {
        const unsigned id = metrics.data[i] | (unsigned{metrics.data[i + 1]} << 8);
        bitmap[id / 8] |= static_cast<uint8_t>(1u << (id % 8));
    }
    return true;
}

std::vector<std::vector<uint8_t>> DmMetricMask::getDmMetricSelectRequests() const {
    std::vector<std::vector<uint8_t>> requests(group_order_.size());
    for (size_t i = 0; i < requests.size(); ++i) getDmMetricSelectRequest(i, &requests[i]);
    return requests;
}

std::vector<uint8_t> DmMetricMask::getDmExMetricSelectRequest(bool enable) const {
    std::vector<uint8_t> request;
    const bool selects = enable && !ex_metrics_.empty();
    WriteSelectRequest(kExMetricSelectRequestSize, kExMetricSelectCommand,
                       selects ? ex_metric_count_ : 0, 0, selects ? ex_metrics_.data() : nullptr,
                       ex_metrics_.size(), &request);
    return request;
}

std::vector<uint8_t> DmMetricMask::getDmExMetricInternalSelectRequest(bool enable) const {
    std::vector<uint8_t> request;
    const bool selects = enable && !ex_internal_metrics_.empty();
    WriteSelectRequest(kExMetricSelectRequestSize, kExMetricInternalSelectCommand,
                       selects ? ex_internal_metric_count_ : 0, 0,
                       selects ? ex_internal_metrics_.data() : nullptr, ex_internal_metrics_.size(),
                       &request);
    return request;
}

}  // namespace dovrin
}  // namespace quelt_modem
