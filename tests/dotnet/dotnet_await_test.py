#!/usr/bin/env python3
""".NET resources that await, end to end.

Runs the real QuovanServer on a resource built with the documented mcs
command: after `await Task.Delay`, `await Task.Run` and `await Task.Yield`
its code goes on on the script thread, where natives and events work; an
event handler that awaits does too; an exception after an await is
printed on the resource's channel and the server goes on; a native or an
event called from a thread the resource started itself fails with a clear
exception the resource can catch, while printing works there.
"""

import os
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, lines_on, wait_for, write_tree  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]
CORE = os.path.join(BIN_DIR, "ostra", "clr2", "lib", "mono", "4.5", "Halvard.Core.dll")

AWAITING = r"""
using System;
using System.Collections.Concurrent;
using System.Threading;
using System.Threading.Tasks;
using Halvard.Core;

public class Awaiting : BaseScript
{
    static readonly ulong CurrentResourceName = Natives.Hash("GET_CURRENT_RESOURCE_NAME");
    readonly int m_scriptThread = Thread.CurrentThread.ManagedThreadId;
    readonly ConcurrentQueue<string> m_fromThread = new ConcurrentQueue<string>();

    public Awaiting()
    {
        On("awaiting:echo", new Action<string>(text => Print("echo", text)));
        On("awaiting:later", new Func<string, Task>(async text => {
            await Task.Delay(5);
            Print("handler resumed", text, OnScriptThread(), Natives.Invoke<string>(CurrentResourceName));
        }));
        OnTick(() => {
            string text;
            while (m_fromThread.TryDequeue(out text))
            {
                Print(text);
            }
        });
        Go();
        Delay(50, () => new Thread(CallFromOwnThread).Start());
    }

    bool OnScriptThread()
    {
        return Thread.CurrentThread.ManagedThreadId == m_scriptThread;
    }

    async void Go()
    {
        await Task.Delay(1);
        TriggerEvent("awaiting:echo", "after a delay");
        Print("after a delay", OnScriptThread(), Natives.Invoke<string>(CurrentResourceName));
        await Task.Run(() => Thread.Sleep(20));
        Print("after a task", OnScriptThread());
        for (int i = 0; i < 3; ++i)
        {
            await Task.Yield();
        }
        Print("after yields", OnScriptThread());
        TriggerEvent("awaiting:later", "from go");
        await Task.Delay(10);
        throw new InvalidOperationException("failure after an await");
    }

    void CallFromOwnThread()
    {
        Print("printed from a thread", OnScriptThread());
        try
        {
            TriggerEvent("awaiting:echo", "from a thread");
            m_fromThread.Enqueue("the thread's event went through");
        }
        catch (InvalidOperationException error)
        {
            m_fromThread.Enqueue("thread event refused: " + error.Message);
        }
        try
        {
            Natives.Invoke<int>(Natives.Hash("GET_GAME_TIMER"));
            m_fromThread.Enqueue("the thread's native went through");
        }
        catch (InvalidOperationException error)
        {
            m_fromThread.Enqueue("thread native refused: " + error.Message);
        }
    }
}
"""

REFUSAL = ("Resource awaiting called the server from a thread of its own: natives, events and function "
           "references work only on its script thread (where its handlers, ticks, delays and awaits run)")


class DotnetAwaitTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-dotnet-await-"
    scratch_dir = SCRATCH_DIR

    def test_awaits_resume_on_the_script_thread_and_own_threads_get_a_clear_refusal(self):
        folder = os.path.join(self.cwd, "resources", "[test]", "awaiting")
        write_tree(self.cwd, {
            "resources/[test]/awaiting/kymanifest.lua":
                "ky_version 'cerulean'\ngame 'gta5'\nserver_script 'Awaiting.net.dll'\n",
            "resources/[test]/awaiting/Awaiting.cs": AWAITING,
            "server.cfg": "ensure awaiting\n",
        })
        # The build command of docs/scripting.md.
        subprocess.run(["mcs", "-target:library", "-debug", "-r:" + CORE, "-out:Awaiting.net.dll", "Awaiting.cs"],
                       cwd=folder, check=True, stdout=subprocess.DEVNULL)
        server = Server(self.binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(server)

        def printed():
            return lines_on(server.output, "script:awaiting")

        expected = [
            "echo\tafter a delay",
            "after a delay\tTrue\tawaiting",
            "after a task\tTrue",
            "after yields\tTrue",
            "handler resumed\tfrom go\tTrue\tawaiting",
            "thread event refused: " + REFUSAL,
            "thread native refused: " + REFUSAL,
            "printed from a thread\tFalse",
        ]
        self.assertTrue(wait_for(lambda: all(line in printed() for line in expected)
                                 and any("failure after an await" in line for line in printed())),
                        server.output)
        lines = printed()
        failure = next(i for i, line in enumerate(lines) if "failure after an await" in line)
        self.assertIn("Error after an await in awaiting: System.InvalidOperationException: failure after an await",
                      lines[failure])
        self.assertIn("Awaiting.cs:", "\n".join(lines[failure:]))
        self.assertNotIn("echo\tfrom a thread", lines)
        self.assertIsNone(server.process.poll(), server.output)

        server.signal(signal.SIGINT)
        code, output = server.finish()
        self.assertEqual(code, 1, output)
        self.assertNotIn("Fatal Error", output)
        self.assertNotIn("No current resource manager", output)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
