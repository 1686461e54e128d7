// Takes and sweeps the slots of the request table.

#include "http_client/http_request_grpc.h"

#include "quill_data_types/quill_singleton.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace Quill {

namespace {

constexpr std::size_t PRIORITY_RESERVE = 3;

constinit Singleton<RequestTable> g_table;
int g_flushes = 0;

bool IsAnyCall(const UnaryCallBase& /*call*/)
{
    return true;
}

} // namespace

void RequestTable::Create()
{
    g_table.Create();
}

void RequestTable::Destroy() noexcept
{
    g_table.Destroy();
}

void RequestTable::Submit(Owned<UnaryCallBase> cqrequest)
{
    Submit(std::move(cqrequest), PRIORITY_RESERVE);
}

void RequestTable::SubmitPriority(Owned<UnaryCallBase> cqrequest)
{
    Submit(std::move(cqrequest), 0);
}

void RequestTable::Submit(Owned<UnaryCallBase> cqrequest, std::size_t reserve)
{
    if (!Q3L_ASSERT(cqrequest))
        return;

    if (g_flushes > 0 && cqrequest->IsFinishedByFlush())
        reserve = 0;

    if (g_table)
    {
        std::size_t free_slots = 0;
        for (Slot& slot : g_table->_slots)
        {
            if (slot.m_queryProcessState == QSTATEX1_FREE && ++free_slots > reserve)
                return slot.Start(std::move(cqrequest));
        }
    }
    cqrequest->Finish(false);
}

template <class Predicate>
bool RequestTable::HasCall(Predicate predicate)
{
    return g_table && std::ranges::any_of(g_table->_slots, [&](const Slot& slot) {
               return slot.m_queryProcessState == QSTATEX1_BUSY && std::invoke(predicate, *slot.m_payload);
           });
}

template <class Predicate>
void RequestTable::Sweep(Predicate predicate)
{
    if (!g_table)
        return;

    for (Slot& slot : g_table->_slots)
    {
        if (slot.m_queryProcessState == QSTATEX1_BUSY && std::invoke(predicate, *slot.m_payload))
            slot.FinishIfCompleted();
    }
}

bool RequestTable::IsPending(std::optional<CallTag> tag)
{
    return tag && HasCall([tag](const UnaryCallBase& call) { return call.GetTag() == *tag; });
}

bool RequestTable::HasPending()
{
    return HasCall(IsAnyCall);
}

void RequestTable::Sweep()
{
    Sweep(IsAnyCall);
}

RequestTable::Flush::Flush()
{
    ++g_flushes;
}

RequestTable::Flush::~Flush()
{
    --g_flushes;
}

bool RequestTable::Flush::HasPending() const
{
    return HasCall(&UnaryCallBase::IsFinishedByFlush);
}

void RequestTable::Flush::Sweep() const
{
    RequestTable::Sweep(&UnaryCallBase::IsFinishedByFlush);
}

void RequestTable::Slot::Start(Owned<UnaryCallBase> cqrequest)
{
    Q3L_ASSERT(m_queryProcessState == QSTATEX1_FREE);
    Q3L_ASSERT(!m_payload);
    cqrequest->Start();
    m_payload = std::move(cqrequest);
    m_queryProcessState = QSTATEX1_BUSY;
}

void RequestTable::Slot::FinishIfCompleted()
{
    // Taking the tag also keeps a sweep from inside a callback away from this call.
    if (m_payload->GetCompletionQueue().Take() != m_payload->GetTag())
        return;

    BestEffort([&] { m_payload->OnTagCompleted(); });
    BestEffort([&] { m_payload->Finish(true); });
    m_payload.reset();
    m_queryProcessState = QSTATEX1_FREE;
}

} // namespace Quill
