// vesk-host's reader of device manifest fragments: the HIDL instances a manifest declares, in
// each form a manifest may write them, and one "FILE:LINE: problem" for a manifest that is
// unusable, naming the line where the problem is.
#include <DeviceManifest.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace vesk_host {
namespace {

using Instances = std::map<std::string, std::set<std::string>>;

// Key under which the expected maps file the vesk instances: package, "@", version, "::",
// interface. A manifest spells it in pieces, so <name> gives the part before "@" and an fqname
// such as "@1.0::IVeskService/dm0" gives the rest, with "dm0" going into the set of that key.
constexpr char kVesk[] = "vendor.trellan.telephony.hardware.veskservice@1.0::IVeskService";
// Must stay equal to the part of kVesk before "@". The hals built from this constant are expected
// under kVesk, so a change to one of the two alone makes those cases fail.
constexpr char kPackage[] = "vendor.trellan.telephony.hardware.veskservice";

// A manifest around the given hals.
std::string Manifest(const std::string& hals) {
    return "<manifest version=\"1.0\" type=\"device\">\n" + hals + "</manifest>\n";
}

// Wraps body in a HIDL hal that already has its name and hwbinder transport, so body holds just
// the version, interface or fqname elements and ends in a newline. Calls can be chained with + to
// put several hals of the same package in one manifest.
std::string VeskHal(const std::string& body) {
    // The explicit std::string is needed: a literal and the array kPackage would both decay to
    // pointers, which cannot be added.
    return std::string("  <hal format=\"hidl\">\n    <name>") + kPackage +
           "</name>\n    <transport>hwbinder</transport>\n" + body + "  </hal>\n";
}

// One usable manifest and the complete set of instances the parser has to find in it.
struct GoodManifest {
    // Also becomes the last part of the test's name, so it has to be unique in its list and made
    // of letters, digits and underscores, as gtest requires.
    const char* label;
    std::string text;
    // Keyed like kVesk. An empty map means that the manifest parses without error yet declares
    // nothing, as in no_hal.
    Instances instances;
};

// gtest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// GoodManifest. Without it, a failure would show the parameter as a dump of its bytes instead of
// its label.
void PrintTo(const GoodManifest& c, std::ostream* os) {
    *os << c.label;
}

// Holds no state; it ties the parameter type to the TEST_P below.
class GoodManifestTest : public testing::TestWithParam<GoodManifest> {};

// The maps are compared whole, so an instance too many fails just as a missing one does.
TEST_P(GoodManifestTest, DeclaresExactlyTheListedHidlInstances) {
    // The parser gets the text itself; "m.xml" is the name it puts in front of its messages, and
    // no such file is needed.
    const ManifestParse parse = ParseDeviceManifest(GetParam().text, "m.xml");
    // Stops here on an unexpected error and prints it, which says more than the difference between
    // two maps would.
    ASSERT_TRUE(parse.ok()) << parse.error;
    EXPECT_EQ(parse.instances, GetParam().instances);
}

// What the forms pin down: blanks around an fqname are dropped, one inside a comment does not
// count, and dm0 declared by two hals appears once. An fqname without a version takes the hal's
// <version>, so "IVeskService/radio2" beside 1.0 lands under kVesk. The character reference in
// "dm&#48;" is decoded to the digit 0, giving dm0.
INSTANTIATE_TEST_SUITE_P(
        Forms, GoodManifestTest,
        testing::Values(
                GoodManifest{"one_fqname",
                             Manifest(VeskHal("    <fqname>@1.0::IVeskService/dm0</fqname>\n")),
                             {{kVesk, {"dm0"}}}},
                GoodManifest{
                        "several_fqnames_and_hals_with_comments_and_declaration",
                        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- the modem -->\n" +
                                Manifest(VeskHal("    <!-- <fqname>@1.0::IVeskService/off</fqname> "
                                                 "-->\n"
                                                 "    <fqname>@1.0::IVeskService/dm0</fqname>\n"
                                                 "    <fqname> @1.0::IVeskService/radio1 "
                                                 "</fqname>\n") +
                                         VeskHal("    <fqname>@1.0::IVeskService/radio2</fqname>\n"
                                                 "    <fqname>@1.0::IVeskService/dm0</fqname>\n") +
                                         "  <hal format=\"hidl\">\n"
                                         "    <name>vendor.other.foo</name>\n"
                                         "    <transport>hwbinder</transport>\n"
                                         "    <fqname>@2.1::IFoo/default</fqname>\n"
                                         "  </hal>\n"),
                        {{kVesk, {"dm0", "radio1", "radio2"}},
                         {"vendor.other.foo@2.1::IFoo", {"default"}}}},
                GoodManifest{"version_and_interface_elements",
                             Manifest(VeskHal("    <version>1.0</version>\n"
                                              "    <interface>\n"
                                              "      <name>IVeskService</name>\n"
                                              "      <instance>dm0</instance>\n"
                                              "      <instance>radio1</instance>\n"
                                              "    </interface>\n"
                                              "    <fqname>IVeskService/radio2</fqname>\n")),
                             {{kVesk, {"dm0", "radio1", "radio2"}}}},
                // No format attribute means a HIDL hal; an AIDL or native hal, a passthrough hal
                // and the manifest's other elements declare no instance that registers.
                GoodManifest{"formats_transports_and_other_elements",
                             "<manifest type='device' version='2.0'>\n"
                             "  <hal>\n"
                             "    <name>vendor.trellan.telephony.hardware.veskservice</name>\n"
                             "    <transport arch=\"64\">hwbinder</transport>\n"
                             "    <fqname>@1.0::IVeskService/dm&#48;</fqname>\n"
                             "  </hal>\n"
                             "  <hal format=\"aidl\">\n"
                             "    <name>vendor.other.bar</name>\n"
                             "    <fqname>IBar/default</fqname>\n"
                             "  </hal>\n"
                             "  <hal format=\"hidl\">\n"
                             "    <name>vendor.other.pass</name>\n"
                             "    <transport>passthrough</transport>\n"
                             "    <fqname>@1.0::IPass/default</fqname>\n"
                             "  </hal>\n"
                             "  <sepolicy><version>30.0</version></sepolicy>\n"
                             "</manifest>",
                             {{kVesk, {"dm0"}}}},
                GoodManifest{"no_hal", Manifest(""), {}}),
        [](const testing::TestParamInfo<GoodManifest>& info) { return info.param.label; });

// One unusable manifest and the exact message it must give.
struct BadManifest {
    const char* label;
    std::string text;
    // Starts with the line number: "2: a <hal> without <name>" is compared as "m.xml:2: a <hal>
    // without <name>".
    const char* error;  // after "m.xml:"
};

void PrintTo(const BadManifest& c, std::ostream* os) {
    *os << c.label;
}

// Separate from GoodManifestTest because the parameter type differs; it holds no state either.
class BadManifestTest : public testing::TestWithParam<BadManifest> {};

TEST_P(BadManifestTest, NamesTheLineAndTheProblemAndDeclaresNothing) {
    const ManifestParse parse = ParseDeviceManifest(GetParam().text, "m.xml");
    // Compares the whole message, so rewording one in the parser means changing its case here too.
    EXPECT_EQ(parse.error, std::string("m.xml:") + GetParam().error);
    // Matters for a text such as unclosed_element, where a well-formed fqname for dm0 comes before
    // the problem: what was read up to then must not be handed out.
    EXPECT_TRUE(parse.instances.empty());
}

const std::string kHalStart = std::string("<manifest version=\"1.0\" type=\"device\">\n") +
                              "  <hal format=\"hidl\">\n    <name>" + kPackage +
                              "</name>\n    <transport>hwbinder</transport>\n";

// Closes what kHalStart opened. Cases about the content of an fqname append it so that the XML is
// well formed and the message comes from the fqname, not from an element left open.
const std::string kHalEnd = "  </hal>\n</manifest>\n";

INSTANTIATE_TEST_SUITE_P(
        Problems, BadManifestTest,
        testing::Values(
                // The XML itself.
                BadManifest{"empty", "", "1: no <manifest> element"},
                BadManifest{"unclosed_element",
                            kHalStart + "    <fqname>@1.0::IVeskService/dm0</fqname>\n",
                            "2: <hal> is never closed"},
                BadManifest{"mismatched_end_tag",
                            kHalStart + "    <fqname>@1.0::IVeskService/dm0</name>\n",
                            "5: </name> closes <fqname> (opened on line 5)"},
                BadManifest{"unterminated_comment", kHalStart + "  <!-- dm0\n</hal></manifest>\n",
                            "5: a comment never ends"},
                BadManifest{"unknown_entity",
                            kHalStart + "\n    <fqname>@1.0::IVeskService/&dm;</fqname>\n",
                            "6: an unknown entity &dm;"},
                BadManifest{"lone_ampersand", kHalStart + "    <fqname>a & b</fqname>\n",
                            "5: a lone '&'; write &amp; for an ampersand"},
                BadManifest{"unquoted_attribute", "<manifest version=1.0 type=\"device\"/>",
                            "1: the value of attribute version is not in quotes"},
                BadManifest{"attribute_twice", "<manifest type=\"device\" type=\"device\"/>",
                            "1: attribute type is given twice"},
                BadManifest{"document_type", "<!DOCTYPE manifest [<!ENTITY a \"aaaa\">]>\n",
                            "1: a document type declaration; a manifest has none"},
                BadManifest{"text_after_root", Manifest("") + "<manifest/>\n",
                            "3: text after the end of the <manifest> element"},
                BadManifest{"nested_too_deep",
                            [] {
                                // The lambda is called on the spot, which lets a loop build the
                                // text inside the argument list.
                                std::string deep = "<manifest>";
                                // Root plus 40 children makes 41 levels, past the limit of 32.
                                // None is closed, so the depth has to be reported while reading,
                                // before the end of the text would give an unclosed element
                                // instead.
                                for (int i = 0; i < 40; ++i) deep += "<a>";
                                return deep;
                            }(),
                            "1: elements nested deeper than 32"},
                // What it says.
                BadManifest{"not_a_manifest", "<compatibility-matrix/>",
                            "1: the root element is <compatibility-matrix>, not <manifest>"},
                BadManifest{"framework_manifest", "\n<manifest version=\"1.0\" type=\"framework\"/>",
                            "2: a manifest of type \"framework\"; a vendor daemon's instances "
                            "are declared in a device manifest (type=\"device\")"},
                BadManifest{"no_type", "<manifest version=\"1.0\"/>",
                            "1: <manifest> has no type; a device manifest has type=\"device\""},
                BadManifest{"no_version", "<manifest type=\"device\"/>",
                            "1: <manifest> has no version attribute"},
                BadManifest{"hal_without_name",
                            Manifest("  <hal format=\"hidl\">\n"
                                     "    <transport>hwbinder</transport>\n  </hal>\n"),
                            "2: a <hal> without <name>"},
                BadManifest{"hal_without_transport",
                            Manifest(std::string("  <hal format=\"hidl\">\n    <name>") + kPackage +
                                     "</name>\n  </hal>\n"),
                            "2: a <hal> without <transport>"},
                BadManifest{"unknown_transport",
                            Manifest(std::string("  <hal format=\"hidl\">\n    <name>") + kPackage +
                                     "</name>\n    <transport>binder</transport>\n  </hal>\n"),
                            "4: transport \"binder\"; a HIDL hal has hwbinder or passthrough"},
                BadManifest{"bad_package",
                            Manifest("  <hal format=\"hidl\">\n    <name>vendor..x</name>\n"
                                     "    <transport>hwbinder</transport>\n  </hal>\n"),
                            "3: hal name \"vendor..x\" is not a package name (such as "
                            "vendor.foo.bar)"},
                BadManifest{"fqname_without_instance",
                            kHalStart + "    <fqname>@1.0::IVeskService</fqname>\n" + kHalEnd,
                            "5: fqname \"@1.0::IVeskService\" names no instance (/INSTANCE)"},
                BadManifest{"fqname_bad_version",
                            kHalStart + "    <fqname>@1::IVeskService/dm0</fqname>\n" + kHalEnd,
                            "5: fqname \"@1::IVeskService/dm0\": version \"1\" is not "
                            "MAJOR.MINOR"},
                BadManifest{"fqname_without_version_nor_hal_version",
                            kHalStart + "    <fqname>IVeskService/dm0</fqname>\n" + kHalEnd,
                            "5: an instance without a version, and the hal has no <version>"},
                BadManifest{"empty_instance",
                            kHalStart + "    <fqname>@1.0::IVeskService/</fqname>\n" + kHalEnd,
                            "5: instance \"\" is not an instance name"},
                BadManifest{"instance_with_blank",
                            kHalStart + "    <fqname>@1.0::IVeskService/dm 0</fqname>\n" + kHalEnd,
                            "5: instance \"dm 0\" is not an instance name"},
                BadManifest{"not_an_interface",
                            kHalStart + "    <fqname>@1.0::vesk/dm0</fqname>\n" + kHalEnd,
                            "5: interface \"vesk\" is not an interface name (such as IFoo)"},
                BadManifest{"two_names",
                            kHalStart + "    <name>vendor.x.y</name>\n  </hal>\n</manifest>\n",
                            "5: a second <name> in this <hal>"}),
        [](const testing::TestParamInfo<BadManifest>& info) { return info.param.label; });

// A manifest that names no hal of the IVeskService package is usable, but no daemon of this
// library could register under it: that is said, once, for each such manifest only.
TEST(ManifestWarningTest, AManifestWithoutTheVeskPackageIsWarnedOf) {
    // The package is written out here instead of taken from kPackage, so a change of that constant
    // has to be made in this text as well.
    const std::string warning =
            "m.xml: warning: no <hal> names vendor.trellan.telephony.hardware.veskservice, the "
            "package of IVeskService, so no instance of it is declared: registerService returns "
            "NULL for every name";
    // Has the interface name and version of the vesk service under a different package. It parses
    // as an instance of vendor.other.radio, which shows that the warning goes by <name> and not by
    // the interface.
    const std::string other_hal =
            "  <hal format=\"hidl\">\n    <name>vendor.other.radio</name>\n"
            "    <transport>hwbinder</transport>\n"
            "    <fqname>@1.0::IVeskService/dm0</fqname>\n  </hal>\n";
    // Has no <transport>, and its fqname has no version. Both are errors in a HIDL hal, but this
    // manifest has to parse without one.
    const std::string aidl_hal = std::string("  <hal format=\"aidl\">\n    <name>") + kPackage +
                                 "</name>\n    <fqname>IVeskService/dm0</fqname>\n  </hal>\n";
    // Names the package but declares no instance. No warning is expected, since the condition is a
    // HIDL hal with that name, whatever its transport and however few its instances.
    const std::string passthrough = std::string("  <hal format=\"hidl\">\n    <name>") + kPackage +
                                    "</name>\n    <transport>passthrough</transport>\n  </hal>\n";
    struct Case {
        const char* label;
        std::string text;
        // True when the result must hold exactly the one warning above, false when it must hold
        // none.
        bool warned;
    };
    // The braced list lives until the loop ends, so the reference c stays valid throughout.
    for (const Case& c : {
                 Case{"no_hal", Manifest(""), true},
                 Case{"another_package_only", Manifest(other_hal), true},
                 // An AIDL hal is no HIDL package, whatever its name.
                 Case{"the_name_in_an_aidl_hal", Manifest(aidl_hal), true},
                 Case{"the_package",
                      Manifest(other_hal + VeskHal("    <fqname>@1.0::IVeskService/"
                                                   "dm0</fqname>\n")),
                      false},
                 Case{"the_package_without_instances", Manifest(passthrough), false},
         }) {
        const ManifestParse parse = ParseDeviceManifest(c.text, "m.xml");
        // A failure here ends the whole test, so later cases do not run; the label tells which one
        // stopped it.
        ASSERT_TRUE(parse.ok()) << c.label << ": " << parse.error;
        // Comparing whole vectors also catches the warning being given twice, or another one
        // beside it. For the_package the foreign hal comes first, so one hal with the package is
        // enough to silence it, wherever it stands.
        EXPECT_EQ(parse.warnings,
                  c.warned ? std::vector<std::string>{warning} : std::vector<std::string>{})
                << c.label;
    }
    // An unusable manifest has its error, and no warning beside it.
    const ManifestParse bad =
            ParseDeviceManifest("<manifest version=\"1.0\">\n</manifest>\n", "m.xml");
    // This text has no type, which is an error, and also names no hal, which alone would bring the
    // warning. Both conditions hold at once, so the next check shows that the error wins.
    EXPECT_FALSE(bad.ok());
    EXPECT_TRUE(bad.warnings.empty());
}

}  // namespace
}  // namespace vesk_host
