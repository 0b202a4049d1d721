/*
 * One temporary HardInfoManager answers all three getters, in the struct's field order.
 */
#include "link/session_host_facts.h"

#include "app/hardinfomanager.h"

SessionHostFacts readSessionHostFacts()
{
    const HardInfoManager hardInfo;
    return {hardInfo.getHostName(), hardInfo.getLocalIp(), hardInfo.getMacAddress()};
}
