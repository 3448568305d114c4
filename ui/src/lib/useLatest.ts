import { useLayoutEffect, useRef, type RefObject } from "react";

/**
 * A ref that holds `value` as the latest committed render had it: for what is made once (an
 * event listener, a stable object of actions) and must act, when it runs, on what the window
 * shows. It is set when the render is committed, not during it, so a render that is thrown
 * away leaves it as it was.
 */
export function useLatest<T>(value: T): RefObject<T> {
  const ref = useRef(value);
  useLayoutEffect(() => {
    ref.current = value;
  });
  return ref;
}
