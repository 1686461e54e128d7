// The exports of velda5/facts.h.

#include "velda5/facts.h"

#include "exports/converter.h"
#include "exports/guard.h"
#include "quill_facts/quill_facts.h"

using namespace Quill;
using namespace vldv::converter;

bool velda5_fact(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const bool stored = velda5_fact_v(format, arguments);
    va_end(arguments);
    return stored;
}

bool velda5_fact_v(const char* format, va_list arguments)
{
    return GuardAnyThread([&] { return q3l_fact_v(format, arguments); });
}

void velda5_simple_log(const char* tag, int32_t level, const char* text)
{
    GuardAnyThread([&] { WriteGameLine(OrEmpty(tag), level, text); });
}

bool velda5_fact_context_add(const char* key, const char* value)
{
    return Guard([&] { return AdfStream::UpdateContext(OrEmpty(key), OrEmpty(value)); });
}

bool velda5_fact_context_remove(const char* key)
{
    return Guard([&] { return AdfStream::RemoveContext(OrEmpty(key)); });
}

void velda5_fact_enable_debug_mode()
{
    Guard(AdfStream::EnableDebugMode);
}

void velda5_fact_send_now()
{
    Guard(SendFactsNow);
}

uint32_t velda5_fact_flush(const char* reason)
{
    Guard([&] { ForceFinishSendFacts(OrEmpty(reason)); });
    return SUCCESS;
}
