"""What every end-to-end driver does before its scenario runs."""

import argparse
import os
import shutil

import processes


def arguments(*names):
    """The driver's options, each required: the agent and the stand-in as absolute paths (the
    scenario runs them from its own home), the artifacts folder emptied and made afresh. This
    process then adopts whatever the scenario's processes leave behind, so it can end them."""
    parser = argparse.ArgumentParser()
    for name in names:
        parser.add_argument(name, required=True)
    args = parser.parse_args()
    args.agent, args.claude_program = os.path.abspath(args.agent), os.path.abspath(args.claude_program)
    shutil.rmtree(args.artifacts, ignore_errors=True)
    os.makedirs(args.artifacts)
    processes.become_subreaper()
    return args
