/** Width of one action button in the actions column, in rem. */
const ACTION_WIDTH_REM = 3.5;

export interface ActionColumnDisplay {
  readonly width: string;
  readonly hidden: boolean;
}

/** The actions column sized to the actions the user may run; hidden when none. */
export function actionColumnDisplay(...flags: boolean[]): ActionColumnDisplay {
  const allowed = flags.filter(Boolean).length;
  return Object.freeze({ width: `${Math.max(1, allowed) * ACTION_WIDTH_REM}rem`, hidden: allowed === 0 });
}
