#include "ServerInstanceBase.h"

namespace ky
{
ServerInstanceBase::ServerInstanceBase() = default;

ServerInstanceBase::~ServerInstanceBase() = default;

fwEvent<ServerInstanceBase*> ServerInstanceBase::OnServerCreate;
}
