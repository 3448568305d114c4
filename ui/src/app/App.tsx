import { Toaster } from "@/components/ui/sonner";
import { AppProvider } from "./AppProvider";
import { Window } from "./Window";

export function App() {
  return (
    <AppProvider>
      <Window />
      <Toaster />
    </AppProvider>
  );
}
