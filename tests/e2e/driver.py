"""What every end-to-end driver does: read its options, and run its scenario in named steps."""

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


class StepFailed(AssertionError):
    pass


def run_steps(steps):
    """Runs a scenario's steps in order: each is (what it shows, the call that shows it, what a
    failure in it means). Each is printed as it starts; a failure names its step and says what
    went wrong there, the error that ended it chained below."""
    for number, (name, action, failure) in enumerate(steps, 1):
        print(f"-- {number}/{len(steps)}: {name}", flush=True)
        try:
            action()
        except Exception as error:
            raise StepFailed(f"step {number}, \"{name}\": {failure} ({error})") from error
