# Lays out the runtime folder ostra/clr2 from Debian's Mono: links to the
# framework assemblies, the GAC and the native helpers that Mono's
# configuration maps from its library folder (lib/), and copies of Mono's
# configuration.
# Run with -DRUNTIME_ROOT=<folder> -DKEZ_CONFIG=<file>.
set(framework /usr/lib/mono/4.5)
file(MAKE_DIRECTORY ${RUNTIME_ROOT}/lib/mono/4.5/v2 ${RUNTIME_ROOT}/cfg/mono/4.5)
file(GLOB assemblies ${framework}/*.dll)
foreach(assembly ${assemblies})
  get_filename_component(name ${assembly} NAME)
  file(CREATE_LINK ${assembly} ${RUNTIME_ROOT}/lib/mono/4.5/${name} SYMBOLIC)
endforeach()
foreach(helper libmono-native.so libMonoPosixHelper.so libmono-btls-shared.so)
  if(EXISTS /usr/lib/${helper})
    file(CREATE_LINK /usr/lib/${helper} ${RUNTIME_ROOT}/lib/${helper} SYMBOLIC)
  endif()
endforeach()
file(CREATE_LINK /usr/lib/mono/gac ${RUNTIME_ROOT}/lib/mono/gac SYMBOLIC)
file(COPY_FILE /etc/mono/config ${RUNTIME_ROOT}/cfg/mono/config ONLY_IF_DIFFERENT)
file(COPY_FILE /etc/mono/4.5/machine.config ${RUNTIME_ROOT}/cfg/mono/4.5/machine.config ONLY_IF_DIFFERENT)
file(COPY_FILE ${KEZ_CONFIG} ${RUNTIME_ROOT}/cfg/mono/kez.config ONLY_IF_DIFFERENT)
