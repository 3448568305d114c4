import { useSyncExternalStore } from "react";

/**
 * A value the whole page shares, outside React's state: read at any time, replaced as a
 * whole, and followed by components through `use()`.
 */
export function createStore<T>(initial: T) {
  let value = initial;
  const subscribers = new Set<() => void>();
  const subscribe = (notify: () => void) => {
    subscribers.add(notify);
    return () => {
      subscribers.delete(notify);
    };
  };
  const get = () => value;
  return {
    get,
    set(next: T) {
      value = next;
      for (const notify of [...subscribers]) notify();
    },
    use: () => useSyncExternalStore(subscribe, get, get),
  };
}
