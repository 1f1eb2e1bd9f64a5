// The host NDK binder stand-in and the ILibveskserviceProxy glue: ownership of binder objects,
// the weak binder cache, the service manager and its hooks, the thread-pool record and statuses.
#include <aidl/com/zorvex/quelt/modem/logmasklibrary/BnLibveskserviceProxy.h>
#include <aidl/com/zorvex/quelt/modem/logmasklibrary/ILibveskserviceProxy.h>
#include <android/binder_auto_utils.h>
#include <android/binder_ibinder.h>
#include <android/binder_interface_utils.h>
#include <android/binder_manager.h>
#include <android/binder_process.h>
#include <android/binder_status.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <host/BinderServiceManager.h>
#include <host/BinderTransport.h>

#include <atomic>
#include <climits>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

using aidl::com::zorvex::quelt::modem::logmasklibrary::BnLibveskserviceProxy;
using aidl::com::zorvex::quelt::modem::logmasklibrary::ILibveskserviceProxy;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks a host implementation of binder by driving the calls a service and its client would make
// and watching when the objects behind them die. Test objects write their calls and destructions
// into a journal that outlives them, so each test can drop handles one by one and see which drop
// ends the object. Published services, refusals waiting to happen and the thread-pool record are
// process-wide state, which the common fixture resets before and after each of its tests. Death
// tests cover misuse that must abort, a table covers statuses, and the last test has threads race
// for one object's binder.
constexpr char kInstance[] = "com.zorvex.quelt.modem.logmasklibrary.ILibveskserviceProxy/default";

// What the test implementations saw: their calls and how many of them were destroyed.
struct Journal {
    // One entry per call in order of arrival, the method's short name followed by its arguments,
    // so one comparison checks order, arguments and the absence of extra calls.
    std::vector<std::string> calls;
    int destroyed = 0;
};

// The smallest object with shared ownership, with no binder involved. It does not own the journal
// it points to, so the journal must outlive it: the destructor still writes there.
class Counted : public ndk::SharedRefBase {
  public:
    Counted(Journal* journal, int value) : journal_(journal), value_(value) {}
    ~Counted() override { ++journal_->destroyed; }
    int value() const { return value_; }

  private:
    Journal* journal_;
    int value_;
};

// An implementation of the interface that records each call; applyLogMask fails with
// STATUS_BAD_VALUE so that a failing status can be seen travelling back.
class RecordingProxy : public BnLibveskserviceProxy {
  public:
    // Holds the journal by plain pointer. A binder or the service manager may keep this object
    // alive long after the test dropped its own handle, so whoever owns the journal must release
    // those first.
    explicit RecordingProxy(Journal* journal) : journal_(journal) {}
    ~RecordingProxy() override { ++journal_->destroyed; }

    ndk::ScopedAStatus startModemLogging() override {
        journal_->calls.push_back("start");
        return ndk::ScopedAStatus::ok();
    }
    ndk::ScopedAStatus stopModemLogging() override {
        journal_->calls.push_back("stop");
        return ndk::ScopedAStatus::ok();
    }
    ndk::ScopedAStatus applyLogMask(const std::string& logMaskPath, const std::string& metricPath,
                                    const std::string& configPath) override {
        // Arguments are joined with single spaces, so an empty one still leaves its separator:
        // dumpLogBuffer("") below is recorded in the same way, as "dump " with a trailing space.
        journal_->calls.push_back("apply " + logMaskPath + " " + metricPath + " " + configPath);
        // The call is recorded before the failure is returned, which lets a test tell a refusal by
        // the service (an entry and STATUS_BAD_VALUE) from one by the transport (no entry).
        return ndk::ScopedAStatus::fromStatus(STATUS_BAD_VALUE);
    }
    ndk::ScopedAStatus dumpLogBuffer(const std::string& text) override {
        journal_->calls.push_back("dump " + text);
        return ndk::ScopedAStatus::ok();
    }

  private:
    Journal* journal_;
};

// A local implementation of some other interface, to show that its binders are not taken for
// ILibveskserviceProxy ones.
class IOther : public ndk::ICInterface {};

// Has a binder class of its own, so its binders are local and carry an object, yet differ from
// ILibveskserviceProxy ones in their class.
class BnOther : public ndk::BnCInterface<IOther> {
  protected:
    ndk::SpAIBinder createBinder() override {
        // Defined on the first call and shared by every later binder of this type; the static's
        // initialisation runs once even if several threads arrive together.
        static AIBinder_Class* clazz = ndk::ICInterface::defineClass("test.IOther");
        // A void* forgets its type and must be cast back to the very type it came from, so the
        // pointer is turned into an ICInterface* first. The returned SpAIBinder takes over the
        // reference that AIBinder_new hands out.
        return ndk::SpAIBinder(
                AIBinder_new(clazz, static_cast<void*>(static_cast<ndk::ICInterface*>(this))));
    }
};

// Whether `new T()` compiles where the test stands.
template <typename T, typename = void>
struct IsPlainNewable : std::false_type {};
// Chosen only when the new-expression with a pointer and an int is well formed; otherwise
// substitution fails quietly and the false case above stands.
template <typename T>
struct IsPlainNewable<T, std::void_t<decltype(new T(nullptr, 0))>> : std::true_type {};

// Takes the same arguments as Counted but is an ordinary class. It shows that the probe can answer
// true, so a false for Counted is not just a mismatch of arguments.
struct Plain {
    Plain(Journal*, int) {}
};
static_assert(IsPlainNewable<Plain>::value, "the probe itself works");
// Counted has a public constructor for exactly these arguments, so what stops the expression is
// the allocation by plain new, not the constructor.
static_assert(!IsPlainNewable<Counted>::value, "SharedRefBase objects come only from make()");
static_assert(!std::is_copy_constructible_v<ndk::ScopedAStatus> &&
                      !std::is_copy_assignable_v<ndk::ScopedAStatus>,
              "a status has one owner");
// Lets containers such as std::vector relocate statuses when they grow without the risk of an
// exception halfway through.
static_assert(std::is_nothrow_move_constructible_v<ndk::ScopedAStatus>);

class BinderHostTest : public ::testing::Test {
  protected:
    // The service manager belongs to the process, not to the fixture, so a name or refusal left by
    // an earlier test would otherwise show up here.
    void SetUp() override { host::ResetBinderServiceManager(); }
    // A service still published holds an object that points to journal_. Releasing it here, while
    // the fixture still exists, keeps its destructor from writing to a journal that is gone.
    void TearDown() override { host::ResetBinderServiceManager(); }

    Journal journal_;
};

// Handles obtained through ref() must join the existing ownership. Were each to start a count of
// its own, the use count would stay at 1 and the object would be destroyed more than once.
TEST_F(BinderHostTest, MakeAndRefShareOneOwnershipUntilTheLastHandleGoes) {
    std::shared_ptr<Counted> made = ndk::SharedRefBase::make<Counted>(&journal_, 42);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->value(), 42);
    EXPECT_EQ(made.use_count(), 1);

    std::shared_ptr<Counted> again = made->ref<Counted>();
    std::shared_ptr<ndk::SharedRefBase> base = made->ref();
    // The cast to const selects the const overload of ref(), which can only yield a handle to a
    // const object.
    std::shared_ptr<const Counted> constant = static_cast<const Counted&>(*made).ref<Counted>();
    EXPECT_EQ(again.get(), made.get());
    EXPECT_EQ(base.get(), static_cast<ndk::SharedRefBase*>(made.get()));
    // The four are made, again, base and constant; the type a handle has makes no difference to
    // the count.
    EXPECT_EQ(made.use_count(), 4);

    made.reset();
    again.reset();
    base.reset();
    EXPECT_EQ(journal_.destroyed, 0);
    // The last handle is the const one, and it destroys the object like any other would.
    constant.reset();
    EXPECT_EQ(journal_.destroyed, 1);
}

// The object remembers its binder only weakly. While someone holds the binder, asBinder() returns
// that one; once the last reference is gone the memory of it is useless and a new binder has to be
// made.
TEST_F(BinderHostTest, AsBinderReturnsTheLiveBinderAndMakesANewOneAfterItDied) {
    auto proxy = ndk::SharedRefBase::make<RecordingProxy>(&journal_);
    ndk::SpAIBinder first = proxy->asBinder();
    ndk::SpAIBinder second = proxy->asBinder();
    ASSERT_NE(first.get(), nullptr);
    EXPECT_EQ(first.get(), second.get());
    // Only first and second count. A strong reference kept by the object itself would make this 3,
    // and object and binder would then keep each other alive for good.
    EXPECT_EQ(AIBinder_debugGetRefCount(first.get()), 2);

    // Our own weak reference keeps the dead binder's memory, so the new one cannot reuse it.
    ndk::ScopedAIBinder_Weak watcher(AIBinder_Weak_new(first.get()));
    // Kept as an address to compare with and not used to reach the binder once the handles below
    // are cleared.
    AIBinder* dead = first.get();
    first.set(nullptr);
    second.set(nullptr);
    EXPECT_EQ(watcher.promote().get(), nullptr);
    // The binder's death released its share of the object, but proxy still holds one.
    EXPECT_EQ(journal_.destroyed, 0);

    ndk::SpAIBinder fresh = proxy->asBinder();
    ASSERT_NE(fresh.get(), nullptr);
    EXPECT_NE(fresh.get(), dead);
    EXPECT_EQ(AIBinder_debugGetRefCount(fresh.get()), 1);
    // For a local binder fromBinder gives back the implementation itself, so the result equals the
    // original handle and is no wrapper around it.
    EXPECT_EQ(ILibveskserviceProxy::fromBinder(fresh), proxy);
}

// Ownership runs from binder to object: after proxy is reset, the binder's share is the only one
// left. Copying the handle raises the binder's count to 2, so the object dies with the second
// release and not with the first.
TEST_F(BinderHostTest, BinderKeepsItsObjectAliveAndReleasesItWithTheLastReference) {
    auto proxy = ndk::SharedRefBase::make<RecordingProxy>(&journal_);
    ndk::SpAIBinder binder = proxy->asBinder();
    proxy.reset();
    EXPECT_EQ(journal_.destroyed, 0);

    ndk::SpAIBinder copy = binder;
    EXPECT_EQ(AIBinder_debugGetRefCount(binder.get()), 2);
    binder.set(nullptr);
    EXPECT_EQ(journal_.destroyed, 0);
    copy.set(nullptr);
    EXPECT_EQ(journal_.destroyed, 1);
}

TEST_F(BinderHostTest, PublishedServiceIsKeptAliveAndReachedThroughTheManager) {
    {
        auto proxy = ndk::SharedRefBase::make<RecordingProxy>(&journal_);
        // The handle returned by asBinder() is a temporary that ends with this statement, so the
        // binder lives on only because the manager took a reference of its own.
        ASSERT_EQ(AServiceManager_addService(proxy->asBinder().get(), kInstance), EX_NONE);
    }
    EXPECT_EQ(journal_.destroyed, 0);  // only the manager holds it now
    EXPECT_THAT(host::ListBinderServices(), ElementsAre(kInstance));

    // A client gets the remote binder and a proxy of its own, as from another process.
    ndk::SpAIBinder binder(AServiceManager_getService(kInstance));
    ndk::SpAIBinder checked(AServiceManager_checkService(kInstance));
    ASSERT_NE(binder.get(), nullptr);
    // Both lookups give the same remote binder because the first result is still held when the
    // second is made.
    EXPECT_EQ(checked.get(), binder.get());
    EXPECT_TRUE(AIBinder_isRemote(binder.get()));
    // A remote binder stands for an object elsewhere, so it exposes no user data and asInterface
    // has no local object to return. fromBinder copes by building a client proxy instead.
    EXPECT_EQ(AIBinder_getUserData(binder.get()), nullptr);
    EXPECT_EQ(ndk::ICInterface::asInterface(binder.get()), nullptr);
    std::shared_ptr<ILibveskserviceProxy> client = ILibveskserviceProxy::fromBinder(binder);
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(client->isRemote());
    EXPECT_EQ(client->asBinder(), binder);

    EXPECT_TRUE(client->startModemLogging().isOk());
    ndk::ScopedAStatus applied = client->applyLogMask("mask.cfg", "metric.cfg", "logging.cfg");
    // A plain status travels under the exception EX_TRANSACTION_FAILED, with the code itself in
    // getStatus(); here that is the service's own STATUS_BAD_VALUE.
    EXPECT_EQ(applied.getExceptionCode(), EX_TRANSACTION_FAILED);
    EXPECT_EQ(applied.getStatus(), STATUS_BAD_VALUE);
    EXPECT_TRUE(client->dumpLogBuffer("").isOk());
    EXPECT_TRUE(client->stopModemLogging().isOk());
    EXPECT_THAT(journal_.calls,
                ElementsAre("start", "apply mask.cfg metric.cfg logging.cfg", "dump ", "stop"));

    int32_t version = 0;
    std::string hash;
    EXPECT_TRUE(client->getInterfaceVersion(&version).isOk());
    EXPECT_TRUE(client->getInterfaceHash(&hash).isOk());
    EXPECT_EQ(version, 1);
    EXPECT_EQ(hash, "notfrozen");
    EXPECT_EQ(ILibveskserviceProxy::version, 1);
    EXPECT_EQ(ILibveskserviceProxy::hash, "notfrozen");
    EXPECT_STREQ(ILibveskserviceProxy::descriptor,
                 "com.zorvex.quelt.modem.logmasklibrary.ILibveskserviceProxy");

    // C++ has no arrays of length zero, so one null entry stands in and the count passed is 0.
    const char* noArgs[] = {nullptr};
    EXPECT_EQ(client->dump(1, noArgs, 0), STATUS_OK);
    EXPECT_EQ(client->handleShellCommand(0, 1, 2, noArgs, 0), STATUS_OK);
}

TEST_F(BinderHostTest, ResetForgetsServicesAndReleasesThem) {
    {
        auto proxy = ndk::SharedRefBase::make<RecordingProxy>(&journal_);
        ASSERT_EQ(AServiceManager_addService(proxy->asBinder().get(), kInstance), EX_NONE);
    }
    // Left pending on purpose: no publication uses it up before the reset, so the successful one
    // at the end proves that the reset cleared it.
    host::FailNextBinderRegistration(EX_SECURITY);
    host::ResetBinderServiceManager();

    EXPECT_EQ(journal_.destroyed, 1);
    EXPECT_EQ(AServiceManager_getService(kInstance), nullptr);
    EXPECT_THAT(host::ListBinderServices(), IsEmpty());

    // The pending refusal went with the reset.
    auto proxy = ndk::SharedRefBase::make<RecordingProxy>(&journal_);
    // This service stays published when the test ends; TearDown releases it.
    EXPECT_EQ(AServiceManager_addService(proxy->asBinder().get(), kInstance), EX_NONE);
}

// Each object has its own journal, so the test can tell which of the two was released when the
// second took over the name.
TEST_F(BinderHostTest, RepublishingANameReplacesAndReleasesTheEarlierBinder) {
    Journal later;
    {
        auto first = ndk::SharedRefBase::make<RecordingProxy>(&journal_);
        auto second = ndk::SharedRefBase::make<RecordingProxy>(&later);
        ASSERT_EQ(AServiceManager_addService(first->asBinder().get(), kInstance), EX_NONE);
        ASSERT_EQ(AServiceManager_addService(second->asBinder().get(), kInstance), EX_NONE);
    }
    EXPECT_EQ(journal_.destroyed, 1);
    EXPECT_EQ(later.destroyed, 0);

    ndk::SpAIBinder binder(AServiceManager_getService(kInstance));
    ASSERT_NE(ILibveskserviceProxy::fromBinder(binder), nullptr);
    EXPECT_TRUE(ILibveskserviceProxy::fromBinder(binder)->startModemLogging().isOk());
    EXPECT_THAT(later.calls, ElementsAre("start"));

    // Must come before the reset. A held remote binder keeps the object alive, so later.destroyed
    // would still be 0 afterwards and the destructor would run when `later` is already gone.
    binder.set(nullptr);
    host::ResetBinderServiceManager();  // while `later` still exists
    EXPECT_EQ(later.destroyed, 1);
}

// Inherits the resets of the common fixture, so each code starts with an empty manager and no
// refusal pending.
class RefusedRegistrationTest : public BinderHostTest,
                                public ::testing::WithParamInterface<binder_exception_t> {};

TEST_P(RefusedRegistrationTest, RefusesTheNextPublicationOnceWithTheChosenCode) {
    auto proxy = ndk::SharedRefBase::make<RecordingProxy>(&journal_);
    ndk::SpAIBinder binder = proxy->asBinder();
    host::FailNextBinderRegistration(GetParam());

    // Calls with bad arguments are no publications and leave the refusal pending.
    EXPECT_EQ(AServiceManager_addService(nullptr, kInstance), EX_ILLEGAL_ARGUMENT);
    EXPECT_EQ(AServiceManager_addService(binder.get(), nullptr), EX_ILLEGAL_ARGUMENT);

    EXPECT_EQ(AServiceManager_addService(binder.get(), kInstance), GetParam());
    EXPECT_EQ(AServiceManager_getService(kInstance), nullptr);
    EXPECT_THAT(host::ListBinderServices(), IsEmpty());
    // Without a refusal the count would be 2, the manager's reference included.
    EXPECT_EQ(AIBinder_debugGetRefCount(binder.get()), 1);  // the refusal kept no reference

    // The same binder and name now succeed, which shows that the refusal was used up by one
    // attempt and left no mark on either.
    EXPECT_EQ(AServiceManager_addService(binder.get(), kInstance), EX_NONE);
    ndk::SpAIBinder found(AServiceManager_getService(kInstance));
    ASSERT_NE(ILibveskserviceProxy::fromBinder(found), nullptr);
    EXPECT_TRUE(ILibveskserviceProxy::fromBinder(found)->startModemLogging().isOk());
    EXPECT_THAT(journal_.calls, ElementsAre("start"));
}

INSTANTIATE_TEST_SUITE_P(Codes, RefusedRegistrationTest,
                         ::testing::Values(EX_SECURITY, EX_ILLEGAL_STATE, EX_TRANSACTION_FAILED));

// The results are compared as raw pointers because a failed lookup returns null and so gives no
// reference to release. A null name counts as not found as well.
TEST_F(BinderHostTest, UnknownInstancesAreNotFound) {
    EXPECT_EQ(AServiceManager_getService(kInstance), nullptr);
    EXPECT_EQ(AServiceManager_checkService("no.such.IService/default"), nullptr);
    EXPECT_EQ(AServiceManager_checkService(nullptr), nullptr);
}

TEST_F(BinderHostTest, NamesThePlatformRefusesAreNotPublished) {
    auto proxy = ndk::SharedRefBase::make<RecordingProxy>(&journal_);
    ndk::SpAIBinder binder = proxy->asBinder();
    // One name for each reason: empty, a space, a semicolon, a line break, and 128 characters, one
    // more than the longest allowed.
    for (const std::string& name :
         {std::string(), std::string("has space/default"), std::string("semi;colon"),
          std::string("no\nnewline"), std::string(128, 'a')}) {
        EXPECT_EQ(AServiceManager_addService(binder.get(), name.c_str()), EX_ILLEGAL_ARGUMENT)
                << name;
    }
    EXPECT_THAT(host::ListBinderServices(), IsEmpty());
    // The last length accepted; with the 128 above it pins the limit from both sides.
    const std::string longest(127, 'a');
    EXPECT_EQ(AServiceManager_addService(binder.get(), longest.c_str()), EX_NONE);
    // Covers the accepted kinds of character in one name: letters in both cases, dot, underscore,
    // hyphen, digit and slash.
    EXPECT_EQ(AServiceManager_addService(binder.get(), "a.B_c-9/d"), EX_NONE);
}

// Lookups made while a client holds the remote binder yield that binder; it keeps the object
// alive after the manager let go, and a later lookup makes a new one.
TEST_F(BinderHostTest, RemoteBinderStandsForThePublishedOneWhileHeld) {
    {
        auto proxy = ndk::SharedRefBase::make<RecordingProxy>(&journal_);
        ASSERT_EQ(AServiceManager_addService(proxy->asBinder().get(), kInstance), EX_NONE);
        ndk::SpAIBinder local = proxy->asBinder();
        ndk::SpAIBinder remote(AServiceManager_checkService(kInstance));
        // Even within one process a lookup does not hand out the published binder itself, so
        // clients here go through the same remote path as clients in another process.
        EXPECT_NE(remote, local);
        EXPECT_FALSE(AIBinder_isRemote(local.get()));
        EXPECT_EQ(AIBinder_getClass(remote.get()), AIBinder_getClass(local.get()));
        // The object itself, through its own binder.
        EXPECT_EQ(ILibveskserviceProxy::fromBinder(local), proxy);
        EXPECT_EQ(AIBinder_debugGetRefCount(local.get()), 3);  // ours, the manager's, remote's
    }
    ndk::SpAIBinder first(AServiceManager_checkService(kInstance));
    ndk::SpAIBinder again(AServiceManager_getService(kInstance));
    // With the earlier remote handle gone at the end of the block, the first lookup has to provide
    // one again, and the second finds it still held.
    EXPECT_EQ(first, again);
    std::shared_ptr<ILibveskserviceProxy> client = ILibveskserviceProxy::fromBinder(first);
    first.set(nullptr);
    again.set(nullptr);

    // What remains is a chain: client holds the remote binder, that holds the published one, and
    // that holds the object. Resetting client breaks it at the top and the object goes.
    host::ResetBinderServiceManager();
    EXPECT_EQ(journal_.destroyed, 0);  // the client's proxy holds the remote binder
    EXPECT_TRUE(client->dumpLogBuffer("still there").isOk());
    EXPECT_THAT(journal_.calls, ElementsAre("dump still there"));
    client.reset();
    EXPECT_EQ(journal_.destroyed, 1);
}

// What one call's parcel takes: its length word, then UTF-16 code units and a terminating one,
// padded to 4 bytes. A character outside the basic plane takes two units.
TEST(BinderTransportTest, StringsTakeTheirUtf16SizeInTheParcel) {
    // Text is given as UTF-8 and size in bytes. For "ab", the length word takes 4 and three units
    // with the terminator take 6, padded to 8, so 12; "abc" fills those 8 bytes exactly and is
    // also 12.
    struct Case {
        std::string text;
        size_t size;
    };
    for (const Case& c :
         {Case{"", 8}, Case{"a", 8}, Case{"ab", 12}, Case{"abc", 12}, Case{"\xc3\xa9", 8},
          Case{"\xe2\x82\xac", 8}, Case{"\xf0\x9f\x98\x80", 12}, Case{std::string(3, '\0'), 12}}) {
        EXPECT_EQ(host::ParcelStringSize(c.text), c.size) << testing::PrintToString(c.text);
    }
    // The name itself costs 12 as in the table, and the token adds 12 more bytes around it.
    EXPECT_EQ(host::ParcelInterfaceTokenSize("ab"), 12 + 12u);
}

// A call through a remote binder is one transaction: one that would not fit the receiving
// process's binder buffer fails with the transport's error and reaches nobody.
TEST_F(BinderHostTest, CallsLargerThanTheBinderBufferFailWithoutReachingTheService) {
    {
        auto proxy = ndk::SharedRefBase::make<RecordingProxy>(&journal_);
        ASSERT_EQ(AServiceManager_addService(proxy->asBinder().get(), kInstance), EX_NONE);
    }
    ndk::SpAIBinder binder(AServiceManager_getService(kInstance));
    std::shared_ptr<ILibveskserviceProxy> client = ILibveskserviceProxy::fromBinder(binder);
    ASSERT_NE(client, nullptr);

    // A log mask path of ASCII characters that makes the parcel exactly as large as the buffer.
    const size_t rest = host::kBinderBufferSize -
                        host::ParcelInterfaceTokenSize(ILibveskserviceProxy::descriptor) -
                        host::ParcelStringSize("m") - host::ParcelStringSize("c") - 4;
    // Needed for an exact fit: only if the space left is a multiple of 4 can a string fill it
    // without padding.
    ASSERT_EQ(rest % 4, 0u);
    // The 4 taken off above is this string's own length word, so units and terminator get all of
    // rest. With rest at 100, 49 characters and the terminator make 50 units, which is 100 bytes.
    const std::string fits(rest / 2 - 1, 'a');
    // One more character adds 2 bytes and padding another 2, so the parcel ends up 4 bytes over.
    const std::string too_large(fits.size() + 1, 'a');

    ndk::ScopedAStatus status = client->applyLogMask(fits, "m", "c");
    EXPECT_EQ(status.getStatus(), STATUS_BAD_VALUE);  // the service's own answer
    ASSERT_EQ(journal_.calls.size(), 1u);

    // The second call puts the long string last, with "t" costing the same 8 bytes as "c" did, so
    // the total counts and not the position. In the third, each character takes two bytes, about
    // twice the buffer.
    std::vector<std::function<ndk::ScopedAStatus()>> refused_calls = {
            [&] { return client->applyLogMask(too_large, "m", "c"); },
            [&] { return client->applyLogMask("t", "m", too_large); },
            [&] { return client->dumpLogBuffer(std::string(host::kBinderBufferSize, 'x')); }};
    for (const auto& call : refused_calls) {
        ndk::ScopedAStatus refused = call();
        EXPECT_EQ(refused.getExceptionCode(), EX_TRANSACTION_FAILED);
        EXPECT_EQ(refused.getStatus(), STATUS_FAILED_TRANSACTION);
    }
    // Still only the call that fitted; none of the refused ones was recorded.
    EXPECT_EQ(journal_.calls.size(), 1u);
}

// A plain C binder class that records what reaches its hooks.
struct CClassJournal {
    void* created_with = nullptr;
    std::vector<void*> destroyed;
};
// The destroy hook receives nothing but the user data and the create hook nothing but the
// arguments, so the journal is reached through this pointer. It must be set whenever a binder of
// these classes is created or destroyed.
CClassJournal* gCClassJournal = nullptr;

void* OnCreateC(void* args) {
    gCClassJournal->created_with = args;
    // What the create hook returns becomes the binder's user data, so the journal's address later
    // comes back from AIBinder_getUserData and in the destroy hook.
    return gCClassJournal;
}
void OnDestroyC(void* userData) {
    gCClassJournal->destroyed.push_back(userData);
}

TEST_F(BinderHostTest, FromBinderRefusesBindersOfOtherClasses) {
    CClassJournal cJournal;
    gCClassJournal = &cJournal;
    // Binder classes live for the whole process.
    static AIBinder_Class* cClass = AIBinder_Class_define("test.IPlain", OnCreateC, OnDestroyC);
    ndk::SpAIBinder plain(AIBinder_new(cClass, nullptr));
    auto other = ndk::SharedRefBase::make<BnOther>();
    ndk::SpAIBinder otherBinder = other->asBinder();

    // An empty handle gives a null interface; the two after it are valid binders refused for their
    // class.
    EXPECT_EQ(ILibveskserviceProxy::fromBinder(ndk::SpAIBinder()), nullptr);
    EXPECT_EQ(ILibveskserviceProxy::fromBinder(plain), nullptr);
    EXPECT_EQ(ILibveskserviceProxy::fromBinder(otherBinder), nullptr);
    EXPECT_EQ(ndk::ICInterface::asInterface(plain.get()), nullptr);
    // asInterface accepts any binder made from an ICInterface object, whichever interface it is,
    // so it finds this one although fromBinder above did not.
    EXPECT_EQ(ndk::ICInterface::asInterface(otherBinder.get()), other);
    // The binder has to die while the global still points to the journal, because its destroy hook
    // writes through it; only then may the pointer be cleared.
    plain.set(nullptr);
    gCClassJournal = nullptr;
}

TEST_F(BinderHostTest, BinderObjectCountsReferencesAndWeakReferencesOutliveIt) {
    CClassJournal cJournal;
    gCClassJournal = &cJournal;
    int args = 0;
    static AIBinder_Class* cClass = AIBinder_Class_define("test.ICounted", OnCreateC, OnDestroyC);
    ASSERT_NE(cClass, nullptr);
    EXPECT_STREQ(AIBinder_Class_getDescriptor(cClass), "test.ICounted");
    // A class without a create hook is refused with null.
    EXPECT_EQ(AIBinder_Class_define("test.ICounted", nullptr, OnDestroyC), nullptr);
    EXPECT_EQ(AIBinder_new(nullptr, &args), nullptr);

    // Raw pointers are used from here on, so every reference has to be given back by hand.
    // AIBinder_new returns the first one.
    AIBinder* binder = AIBinder_new(cClass, &args);
    ASSERT_NE(binder, nullptr);
    EXPECT_EQ(cJournal.created_with, &args);
    EXPECT_EQ(AIBinder_getUserData(binder), &cJournal);
    EXPECT_EQ(AIBinder_getClass(binder), cClass);
    EXPECT_TRUE(AIBinder_associateClass(binder, cClass));
    EXPECT_FALSE(AIBinder_isRemote(binder));
    EXPECT_TRUE(AIBinder_isAlive(binder));
    EXPECT_EQ(AIBinder_debugGetRefCount(binder), 1);

    AIBinder_incStrong(binder);
    AIBinder_Weak* weak = AIBinder_Weak_new(binder);
    AIBinder* promoted = AIBinder_Weak_promote(weak);
    EXPECT_EQ(promoted, binder);
    // One from AIBinder_new, one from incStrong and one from the promotion; the weak reference is
    // not counted.
    EXPECT_EQ(AIBinder_debugGetRefCount(binder), 3);

    AIBinder_decStrong(promoted);
    AIBinder_decStrong(binder);
    EXPECT_THAT(cJournal.destroyed, IsEmpty());
    // The third release takes the count from 1 to 0, and only this one runs the destroy hook.
    AIBinder_decStrong(binder);
    EXPECT_THAT(cJournal.destroyed, ElementsAre(&cJournal));

    // The weak reference outlives the binder and can still be asked, but there is nothing left to
    // promote.
    EXPECT_EQ(AIBinder_Weak_promote(weak), nullptr);
    AIBinder_Weak_delete(weak);  // frees the binder's memory; the sanitizer builds check it
    EXPECT_EQ(AIBinder_debugGetRefCount(nullptr), -1);
    gCClassJournal = nullptr;
}

TEST_F(BinderHostTest, ThreadPoolCallsAreRecordedInOrderUntilReset) {
    host::BinderThreadPoolRecord empty = host::BinderThreadPoolState();
    EXPECT_FALSE(empty.max_thread_count.has_value());
    EXPECT_FALSE(empty.started);
    EXPECT_EQ(empty.start_count, 0);
    EXPECT_THAT(empty.calls, IsEmpty());
    EXPECT_FALSE(ABinderProcess_isThreadPoolStarted());

    EXPECT_TRUE(ABinderProcess_setThreadPoolMaxThreadCount(4));
    // Before the start the maximum may go down as well as up, here from 4 to 1.
    EXPECT_TRUE(ABinderProcess_setThreadPoolMaxThreadCount(1));
    ABinderProcess_startThreadPool();
    EXPECT_TRUE(ABinderProcess_isThreadPoolStarted());
    // A started pool may grow, or be asked for what it has.
    EXPECT_TRUE(ABinderProcess_setThreadPoolMaxThreadCount(1));
    EXPECT_TRUE(ABinderProcess_setThreadPoolMaxThreadCount(3));
    ABinderProcess_startThreadPool();

    host::BinderThreadPoolRecord record = host::BinderThreadPoolState();
    EXPECT_EQ(record.max_thread_count, 3u);
    EXPECT_TRUE(record.started);
    // Counts the calls to start, including the second one on a pool already running.
    EXPECT_EQ(record.start_count, 2);
    using Call = host::BinderThreadPoolCall;
    EXPECT_THAT(record.calls,
                ElementsAre(Call::kSetMaxThreadCount, Call::kSetMaxThreadCount, Call::kStart,
                            Call::kSetMaxThreadCount, Call::kSetMaxThreadCount, Call::kStart));

    host::ResetBinderServiceManager();
    // The record is a copy taken at the time of the call, so it has to be fetched again to see the
    // reset.
    record = host::BinderThreadPoolState();
    EXPECT_FALSE(record.max_thread_count.has_value());
    EXPECT_FALSE(record.started);
    EXPECT_EQ(record.start_count, 0);
    EXPECT_THAT(record.calls, IsEmpty());
    EXPECT_FALSE(ABinderProcess_isThreadPoolStarted());
}

// Lowering the maximum of a started pool ends the process, as on a device; a pool started
// without a maximum of its own has the platform's default of 15 threads.
TEST(BinderThreadPoolDeathTest, ShrinkingAStartedPoolAborts) {
    // The first case lowers the default of 15 by just one; the second goes from a maximum of 4 to
    // 1.
    struct Case {
        const char* name;
        std::function<void()> before;
        uint32_t lowered_to;
    };
    for (const Case& c :
         {Case{"default maximum", [] {}, 14},
          Case{"maximum set", [] { ABinderProcess_setThreadPoolMaxThreadCount(4); }, 1}}) {
        SCOPED_TRACE(c.name);
        // The statement runs in a child process, so the reset and the started pool do not touch
        // this process. The reset comes first because the child may inherit a pool state from
        // here.
        EXPECT_DEATH(
                {
                    host::ResetBinderServiceManager();
                    c.before();
                    ABinderProcess_startThreadPool();
                    ABinderProcess_setThreadPoolMaxThreadCount(c.lowered_to);
                },
                "Binder threadpool cannot be shrunk after starting");
    }
}

// An object of binder code is owned by shared handles from make<T>() to its end: one that never
// was, or that is destroyed under its handles, is a fault the platform aborts on.
TEST(SharedRefBaseDeathTest, ObjectsOwnedOtherwiseAbort) {
    Journal journal;
    // Goes out of scope at the closing brace without any shared handle having owned it, and its
    // destructor aborts.
    EXPECT_DEATH({ Counted on_the_stack(&journal, 1); }, "never owned by a shared handle");
    EXPECT_DEATH(
            {
                std::shared_ptr<Counted> made = ndk::SharedRefBase::make<Counted>(&journal, 2);
                std::shared_ptr<Counted> wrongly_owned(made.get(), [](Counted*) {});
                made->~Counted();
            },
            "destroyed while shared handles still own it");
}

struct StatusCase {
    const char* name;
    // A function and not a ready status: GoogleTest needs parameters it can copy, and a status can
    // only be moved, so each run makes its own.
    std::function<ndk::ScopedAStatus()> make;
    bool ok;
    binder_exception_t exception;
    binder_status_t status;
    int32_t service_specific;
    const char* description;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in messages instead
// of the raw bytes of the struct.
void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << c.name;
}

class StatusTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusTest, ReadsBackAsMade) {
    const StatusCase& c = GetParam();
    ndk::ScopedAStatus status = c.make();
    EXPECT_EQ(status.isOk(), c.ok);
    EXPECT_EQ(status.getExceptionCode(), c.exception);
    EXPECT_EQ(status.getStatus(), c.status);
    EXPECT_EQ(status.getServiceSpecificError(), c.service_specific);
    EXPECT_EQ(status.getDescription(), c.description);
    std::ostringstream printed;
    // Streaming a status must give the same text as getDescription().
    printed << status;
    EXPECT_EQ(printed.str(), c.description);
}

// Some rows pin conversions: STATUS_OK becomes a plain success, -12345 is no known code and turns
// into STATUS_UNKNOWN_ERROR, and a status without an AStatus reads as STATUS_UNEXPECTED_NULL.
// Other exceptions, EX_SECURITY for one, leave getStatus() at STATUS_OK, so isOk() is what tells
// success.
INSTANTIATE_TEST_SUITE_P(
        Statuses, StatusTest,
        ::testing::Values(
                StatusCase{"NewOk", [] { return ndk::ScopedAStatus(AStatus_newOk()); }, true,
                           EX_NONE, STATUS_OK, 0, "No error"},
                StatusCase{"Ok", [] { return ndk::ScopedAStatus::ok(); }, true, EX_NONE, STATUS_OK,
                           0, "No error"},
                StatusCase{"FromStatusBadValueByName",
                           [] { return ndk::ScopedAStatus::fromStatus(STATUS_BAD_VALUE); }, false,
                           EX_TRANSACTION_FAILED, STATUS_BAD_VALUE, 0,
                           "Status(-129, EX_TRANSACTION_FAILED): '-22: BAD_VALUE'"},
                StatusCase{"FromStatusOk",
                           [] { return ndk::ScopedAStatus(AStatus_fromStatus(STATUS_OK)); }, true,
                           EX_NONE, STATUS_OK, 0, "No error"},
                StatusCase{"FromStatusBadValue",
                           [] { return ndk::ScopedAStatus(AStatus_fromStatus(-22)); }, false,
                           EX_TRANSACTION_FAILED, -22, 0,
                           "Status(-129, EX_TRANSACTION_FAILED): '-22: BAD_VALUE'"},
                StatusCase{"FromStatusPermissionDenied",
                           [] { return ndk::ScopedAStatus(AStatus_fromStatus(-1)); }, false,
                           EX_TRANSACTION_FAILED, -1, 0,
                           "Status(-129, EX_TRANSACTION_FAILED): '-1: PERMISSION_DENIED'"},
                StatusCase{"FromStatusUnknownError",
                           [] { return ndk::ScopedAStatus(AStatus_fromStatus(INT32_MIN)); }, false,
                           EX_TRANSACTION_FAILED, INT32_MIN, 0,
                           "Status(-129, EX_TRANSACTION_FAILED): '-2147483648: UNKNOWN_ERROR'"},
                StatusCase{"FromStatusOutsideTheCodesIsUnknownError",
                           [] { return ndk::ScopedAStatus::fromStatus(-12345); }, false,
                           EX_TRANSACTION_FAILED, STATUS_UNKNOWN_ERROR, 0,
                           "Status(-129, EX_TRANSACTION_FAILED): '-2147483648: UNKNOWN_ERROR'"},
                StatusCase{"FromExceptionCode",
                           [] { return ndk::ScopedAStatus::fromExceptionCode(EX_SECURITY); }, false,
                           EX_SECURITY, STATUS_OK, 0, "Status(-1, EX_SECURITY): ''"},
                StatusCase{"FromExceptionCodeTransactionFailed",
                           [] {
                               // Given as an exception, EX_TRANSACTION_FAILED brings
                               // STATUS_FAILED_TRANSACTION with it, and the message follows the
                               // code's name in the description.
                               return ndk::ScopedAStatus::fromExceptionCodeWithMessage(
                                       EX_TRANSACTION_FAILED, "gone");
                           },
                           false, EX_TRANSACTION_FAILED, STATUS_FAILED_TRANSACTION, 0,
                           "Status(-129, EX_TRANSACTION_FAILED): '-2147483646: "
                           "FAILED_TRANSACTION: gone'"},
                StatusCase{"FromServiceSpecificError",
                           [] { return ndk::ScopedAStatus::fromServiceSpecificError(7); }, false,
                           EX_SERVICE_SPECIFIC, STATUS_OK, 7,
                           "Status(-8, EX_SERVICE_SPECIFIC): '7'"},
                StatusCase{"Empty", [] { return ndk::ScopedAStatus(); }, false,
                           EX_TRANSACTION_FAILED, STATUS_UNEXPECTED_NULL, 0,
                           "Status(-129, EX_TRANSACTION_FAILED): '-2147483640: "
                           "UNEXPECTED_NULL'"}),
        [](const ::testing::TestParamInfo<StatusCase>& info) { return info.param.name; });

TEST(ScopedAStatusTest, MoveHandsOverTheStatusAndLeavesAnEmptyOne) {
    ndk::ScopedAStatus failed = ndk::ScopedAStatus::fromStatus(STATUS_BAD_VALUE);
    ndk::ScopedAStatus taken = std::move(failed);
    // The moved-from status must let go of its pointer, or both objects would delete the same
    // AStatus.
    EXPECT_EQ(failed.get(), nullptr);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(taken.getStatus(), STATUS_BAD_VALUE);
    EXPECT_EQ(taken.getMessage(), std::string());

    // Assigning over a status that holds a failure replaces it completely.
    taken = ndk::ScopedAStatus::ok();
    EXPECT_TRUE(taken.isOk());
}

// Many threads asking for the binder while it is being dropped and remade: every binder they
// get must be a live one of this object.
TEST_F(BinderHostTest, AsBinderFromManyThreadsYieldsLiveBindersOfTheObject) {
    auto proxy = ndk::SharedRefBase::make<RecordingProxy>(&journal_);
    // Counts bad results from all threads; atomic because they may add to it at the same moment.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                // Dropped at the end of each round, often as the last reference, so other threads
                // keep meeting a binder that is just dying. A count below 1 or a different object
                // would mean that one was handed out.
                ndk::SpAIBinder binder = proxy->asBinder();
                if (AIBinder_debugGetRefCount(binder.get()) < 1 ||
                    ILibveskserviceProxy::fromBinder(binder) != proxy) {
                    ++wrong;
                }
            }
        });
    }
    // Joining first makes sure that all increments are in before the count is read.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);

    // While one binder is held, everyone gets that one.
    ndk::SpAIBinder held = proxy->asBinder();
    // The joined threads are still in the vector, and joining them a second time would throw.
    threads.clear();
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            // With held keeping the binder alive, a new one is never needed, so any other pointer
            // is an error.
            if (proxy->asBinder() != held) ++wrong;
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    // The threads' temporary handles are all gone, so only held is left; a higher count would be a
    // leaked reference.
    EXPECT_EQ(AIBinder_debugGetRefCount(held.get()), 1);
}

}  // namespace
