#pragma once

// The launch path: loads the components, answers --version and --help,
// picks the mode component and runs it until the server stops.
void Start(int argc, char** argv);
