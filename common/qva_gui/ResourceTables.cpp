/*
 * Forwards the lookup to the generated CommonBinaryData table, or finds nothing for any name when
 * built without resources.
 */
#include "ResourceTables.h"

#if OSTREL_HAVE_RESOURCES
#include "CommonBinaryData.h"
#endif

namespace QVA
{
const char* getCommonResource(const char* resourceName, int& dataSizeInBytes)
{
#if OSTREL_HAVE_RESOURCES
    return CommonBinaryData::getNamedResource(resourceName, dataSizeInBytes);
#else
    (void)resourceName;
    dataSizeInBytes = 0;
    return nullptr;
#endif
}
} // namespace QVA
