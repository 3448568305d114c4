import { Toaster } from "@/components/ui/sonner";
import { AppProvider } from "@/config/AppProvider";
import { AppShell } from "@/layout/AppShell";

export function App() {
  return (
    <AppProvider>
      <AppShell />
      <Toaster />
    </AppProvider>
  );
}
