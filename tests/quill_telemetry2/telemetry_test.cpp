// The telemetry streams. The chunk store and the queue, which they share with the facts, are tested there.

#include "support/library_test.h"
#include "support/packs.h"

#include <thread>

namespace Quill::Testing {
namespace {

class Telemetry : public LibraryTest
{
protected:
    static constexpr uint64_t UNTIL_THE_NEXT_DUMP = 15'001;

    static Texts TypesOf(const TelemetryPack& pack)
    {
        Texts types;
        for (const Event& event : Decode(pack))
            types.push_back(event.entry.event_type());
        return types;
    }
};

TEST_F(Telemetry, EventsLeaveAfter15SecondsAndDecodeToWhatWasWritten)
{
    TestTelemetrySender sender;
    clock.Advance(100);
    EXPECT_TRUE(velda5_telemetry_typed_event("match_won", 2, R"({"map":"desert"})"));
    clock.Advance(25);
    EXPECT_TRUE(velda5_telemetry_typed_event(nullptr, 0xFFFFFFFF, nullptr));

    UpdateAfter(15'000 - 125);
    EXPECT_THAT(sender.packs, IsEmpty());
    UpdateAfter(1);

    constexpr int64_t START = TestClock::START_UTC;
    ASSERT_THAT(sender.packs, ElementsAre(FieldsAre(3, 0, 1, FieldsAre(START, START + 100, START + 125, true), true,
                                                    IsEmpty(), _, _)));
    const auto events = Decode(sender.packs[0]);
    ASSERT_THAT(events, ElementsAre(Field(&Event::time, 0), Field(&Event::time, 25)));
    EXPECT_EQ(events[0].entry.event_type(), "match_won");
    EXPECT_EQ(events[0].entry.version(), 2);
    EXPECT_EQ(events[0].entry.json_params(), R"({"map":"desert"})");
    EXPECT_THAT(events[0].entry.event_uid(), AllOf(SizeIs(36), Ne(events[1].entry.event_uid())));
    EXPECT_EQ(events[1].entry.event_type(), "");
    EXPECT_EQ(events[1].entry.version(), -1);
}

TEST_F(Telemetry, AnEmptyDumpSpendsNeitherANumberNorThePeriod)
{
    TestTelemetrySender sender;
    SetBackendTime(TestClock::START_UTC - 500);
    UpdateAfter(UNTIL_THE_NEXT_DUMP);

    velda5_telemetry_typed_event("late", 1, "{}");
    velda5_update();

    ASSERT_THAT(sender.packs, SizeIs(1));
    EXPECT_EQ(sender.packs[0].pack_number, 1u);
    EXPECT_THAT(sender.packs[0].times, FieldsAre(TestClock::START_UTC - 500, velda5_get_velda_backend_time(),
                                                 velda5_get_velda_backend_time(), false));
}

TEST_F(Telemetry, EachStreamReachesItsOwnSendersAndContextsChangeNothing)
{
    TestTelemetrySender platform;
    TestKovaTelemetrySender studio;
    EXPECT_TRUE(AddKovaTelemetryContext("name", "value"));
    EXPECT_TRUE(RemoveKovaTelemetryContext("other"));
    EXPECT_THAT(TakeAssertions(), ElementsAre("false (AES::UpdateContext not implemented!!!)",
                                              "false (AES::RemoveContext not implemented!!!)"));

    velda5_telemetry_typed_event("for the platform", 1, "{}");
    SendKovaTelemetryEvent("for the studio", 1, "{}");
    velda5_term();

    EXPECT_THAT(TypesOf(platform.packs.at(0)), ElementsAre("for the platform"));
    EXPECT_THAT(TypesOf(studio.packs.at(0)), ElementsAre("for the studio"));
    EXPECT_THAT(studio.packs.at(0).contexts, IsEmpty());
    EXPECT_FALSE(AddKovaTelemetryContext("name", "value"));
}

TEST_F(Telemetry, WithoutASender85ChunksAreQueuedAndEvenNoiseArrivesWhole)
{
    Texts written;
    for (unsigned index = 0; index < 85; ++index)
    {
        velda5_update();
        written.push_back(Noise(32'000, index));
        EXPECT_TRUE(velda5_telemetry_typed_event(written.back().c_str(), 1, "{}"));
    }
    EXPECT_THAT(TakeLines("TELEMETRY"), IsEmpty());
    velda5_update();

    TestTelemetrySender sender;
    velda5_update();

    EXPECT_THAT(TakeLines("TELEMETRY"),
                ElementsAre("QUILL/TELEMETRY: Telemetry pack queued! Total facts queued (1)",
                            "QUILL/TELEMETRY: Telemetry pack removed from queue! Total packs queued (0)"));
    EXPECT_GT(sender.packs.at(0).data.size(), 1024u * 1024);
    EXPECT_TRUE(TypesOf(sender.packs.at(0)) == written);
}

TEST_F(Telemetry, AnEventMustTakeFewerThan32768Bytes)
{
    // The UUID takes 38 bytes, and the tag and length of the parameters 4.
    const std::string largest(32767 - 38 - 4, 'x');

    EXPECT_TRUE(velda5_telemetry_typed_event("", 0, largest.c_str()));
    EXPECT_FALSE(velda5_telemetry_typed_event("", 0, (largest + 'x').c_str()));

    EXPECT_THAT(TakeAssertions(), ElementsAre("dataLength < THREAD_CHUNK_DATA_SIZE"));
}

TEST_F(Telemetry, AnEventThatFailsToSerializeLeavesNoTrace)
{
    struct RawEvent : TelemetryEvent
    {
        RawEvent(std::string encoding, bool works) : _encoding(std::move(encoding)), _works(works) {}
        std::size_t ByteSize() const override { return _encoding.size(); }
        bool Serialize(char* buffer, std::size_t length) const override
        {
            return _encoding.copy(buffer, length) == length && _works;
        }

        std::string _encoding;
        bool _works;
    };
    struct LocalTime : TelemetryTimeGetter
    {
        bool IsSynced() const override { return false; }
        int64_t ToBackendTime(int64_t time) const override { return time; }
    } local_time;
    TestTelemetrySender sender;
    const auto store = MakeOwned<AES>(local_time);
    store->AddSender(&sender);

    EXPECT_TRUE(store->WriteThreadEvent(RawEvent("\n\1a", true)));
    EXPECT_FALSE(store->WriteThreadEvent(RawEvent("garbage", false)));
    EXPECT_TRUE(store->WriteThreadEvent(RawEvent("\n\1b", true)));
    EXPECT_FALSE(store->WriteThreadEvent(RawEvent(std::string(32'767, 'x'), false))) << "in a chunk of its own";
    store->FinalDump();

    EXPECT_THAT(TypesOf(sender.packs.at(0)), ElementsAre("a", "b"));
    EXPECT_EQ(Inflate(sender.packs.at(0).data), "\n\1a\n\1b");
}

TEST_F(Telemetry, TheTwoStreamsShareEightWritingThreads)
{
    InFreshProcess([&] {
        constexpr int EVENTS_EACH = 600;
        TestTelemetrySender platform;
        TestKovaTelemetrySender studio;

        std::vector<std::jthread> writers;
        writers.reserve(8);
        for (int thread = 0; thread < 8; ++thread)
            writers.emplace_back([send = thread % 2 ? SendKovaTelemetryEvent : SendVeldaTelemetryEvent] {
                for (int index = 0; index < EVENTS_EACH; ++index)
                    EXPECT_TRUE(send("type", 1, "{}"));
            });
        writers.clear();
        EXPECT_FALSE(velda5_telemetry_typed_event("from the ninth", 1, "{}"));
        UpdateAfter(UNTIL_THE_NEXT_DUMP);

        EXPECT_THAT(TypesOf(platform.packs.at(0)), SizeIs(4 * EVENTS_EACH));
        EXPECT_THAT(TypesOf(studio.packs.at(0)), SizeIs(4 * EVENTS_EACH));
    });
}

} // namespace
} // namespace Quill::Testing
