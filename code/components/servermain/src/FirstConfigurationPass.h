#pragma once

// The first pass over the command line and the configuration files it
// names, before any server subsystem attaches. It runs in a scratch context
// whose `exec` only queues file names, so nothing but settings takes effect:
// the variables the scratch context ends up with, commands naming variables
// that already exist, and the start-up settings that subsystems read while
// they attach.

namespace console
{
class Context;
}

namespace ky
{
class OptionParser;

void RunFirstConfigurationPass(const OptionParser& parser, console::Context* instanceContext,
                               console::Context* defaultContext);
}
